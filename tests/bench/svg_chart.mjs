// Horizontal bar charts side by side, as one self-contained SVG text: one
// panel per measure, one bar per series, each bar labelled with its value.
// Linear scales from zero, so a bar's length is its figure.
const COLOURS = ['#2f7d32', '#9e9e9e', '#616161', '#bdbdbd'];
const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

export function barChart({ title, subtitle, series, panels }) {
  const panelWidth = 300;
  const labelWidth = 110;
  const barHeight = 26;
  const gap = 10;
  const top = 78;
  const width = labelWidth + panels.length * (panelWidth + 20) + 10;
  const height = top + series.length * (barHeight + gap) + 20;
  const out = [];
  out.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" font-family="Helvetica, Arial, sans-serif" font-size="13">`);
  out.push(`<rect width="${width}" height="${height}" fill="#ffffff"/>`);
  out.push(`<text x="10" y="22" font-size="16" font-weight="bold">${esc(title)}</text>`);
  out.push(`<text x="10" y="40" font-size="11" fill="#555">${esc(subtitle)}</text>`);
  series.forEach((name, i) => {
    const y = top + i * (barHeight + gap);
    out.push(`<text x="10" y="${y + barHeight / 2 + 4}">${esc(name)}</text>`);
  });
  panels.forEach((panel, p) => {
    const x0 = labelWidth + p * (panelWidth + 20);
    const max = Math.max(...panel.values);
    const room = panelWidth - 70; // space left for the value label
    out.push(`<text x="${x0}" y="${top - 12}" font-weight="bold">${esc(panel.title)} (${esc(panel.unit)})</text>`);
    out.push(`<line x1="${x0}" y1="${top - 4}" x2="${x0}" y2="${height - 14}" stroke="#333"/>`);
    panel.values.forEach((v, i) => {
      const y = top + i * (barHeight + gap);
      const w = Math.max(1, (v / max) * room);
      out.push(`<rect x="${x0}" y="${y}" width="${w.toFixed(1)}" height="${barHeight}" fill="${COLOURS[i % COLOURS.length]}"/>`);
      out.push(`<text x="${(x0 + w + 5).toFixed(1)}" y="${y + barHeight / 2 + 4}">${v.toFixed(panel.digits ?? 1)}</text>`);
    });
  });
  out.push('</svg>');
  return out.join('\n') + '\n';
}

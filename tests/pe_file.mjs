// What a Windows executable says about itself, read from its bytes (the PE
// format): the machine it is built for, its manifest, its version block and
// its icons.
const IMAGE_FILE_MACHINE_AMD64 = 0x8664;
const RT_ICON = 3;
const RT_GROUP_ICON = 14;
const RT_VERSION = 16;
const RT_MANIFEST = 24;

export { IMAGE_FILE_MACHINE_AMD64 };

function headers(buf) {
  if (buf.toString('latin1', 0, 2) !== 'MZ') throw new Error('not a PE file: no MZ header');
  const pe = buf.readUInt32LE(0x3c);
  if (buf.toString('latin1', pe, pe + 4) !== 'PE\0\0') throw new Error('not a PE file: no PE signature');
  const machine = buf.readUInt16LE(pe + 4);
  const sectionCount = buf.readUInt16LE(pe + 6);
  const optionalSize = buf.readUInt16LE(pe + 20);
  const optional = pe + 24;
  const magic = buf.readUInt16LE(optional);
  // Data directories follow the optional header's fixed part: 96 bytes for
  // PE32, 112 for PE32+; the resource table is entry 2.
  const directories = optional + (magic === 0x20b ? 112 : 96);
  const sections = [];
  for (let i = 0, at = optional + optionalSize; i < sectionCount; i++, at += 40) {
    sections.push({
      virtualSize: buf.readUInt32LE(at + 8),
      virtualAddress: buf.readUInt32LE(at + 12),
      rawSize: buf.readUInt32LE(at + 16),
      rawPointer: buf.readUInt32LE(at + 20),
    });
  }
  return { machine, magic, resourceRva: buf.readUInt32LE(directories + 16), sections };
}

// The machine type of the executable (IMAGE_FILE_MACHINE_*) and whether its
// optional header is the 64-bit one (PE32+).
export function peMachine(buf) {
  const { machine, magic } = headers(buf);
  return { machine, pe32Plus: magic === 0x20b };
}

// Every resource of a type: [{ id, bytes }] (the first language of each),
// in the file's order; names given as strings have an id of undefined.
export function peResources(buf, type) {
  const { resourceRva, sections } = headers(buf);
  if (!resourceRva) return [];
  const offsetOf = (rva) => {
    const s = sections.find((x) => rva >= x.virtualAddress && rva < x.virtualAddress + Math.max(x.virtualSize, x.rawSize));
    if (!s) throw new Error(`RVA 0x${rva.toString(16)} is in no section`);
    return rva - s.virtualAddress + s.rawPointer;
  };
  const root = offsetOf(resourceRva);
  // A resource directory: its named and id entries; an entry's offset has
  // its top bit set when it points at a further directory.
  const entries = (dir) => {
    const count = buf.readUInt16LE(dir + 12) + buf.readUInt16LE(dir + 14);
    return Array.from({ length: count }, (_, i) => ({
      id: buf.readUInt32LE(dir + 16 + i * 8),
      target: buf.readUInt32LE(dir + 20 + i * 8),
    }));
  };
  const typeEntry = entries(root).find((e) => e.id === type);
  if (!typeEntry) return [];
  return entries(root + (typeEntry.target & 0x7fffffff)).map((name) => {
    const language = entries(root + (name.target & 0x7fffffff))[0];
    const data = root + language.target;
    const at = offsetOf(buf.readUInt32LE(data));
    return { id: name.id & 0x80000000 ? undefined : name.id, bytes: buf.subarray(at, at + buf.readUInt32LE(data + 4)) };
  });
}

// The text of the first RT_MANIFEST resource, or undefined.
export function peManifest(buf) {
  const [manifest] = peResources(buf, RT_MANIFEST);
  return manifest?.bytes.toString('utf8');
}

// The version block: { fixed: 'a.b.c.d' of the file version, strings:
// { name: value } of its first string table }, or undefined.
export function peVersion(buf) {
  const [resource] = peResources(buf, RT_VERSION);
  if (!resource) return undefined;
  const b = resource.bytes;
  const align = (n) => (n + 3) & ~3;
  // A node: length, value length, type, a NUL-ended UTF-16 key, its value
  // and its children, each on a 4-byte boundary.
  const node = (at) => {
    const length = b.readUInt16LE(at);
    const valueLength = b.readUInt16LE(at + 2);
    const text = b.readUInt16LE(at + 4) === 1;
    let end = at + 6;
    while (b.readUInt16LE(end) !== 0) end += 2;
    const key = b.toString('utf16le', at + 6, end);
    const valueAt = align(end + 2);
    const valueBytes = text ? valueLength * 2 : valueLength;
    const children = [];
    for (let c = align(valueAt + valueBytes); c < at + length; c = align(c + b.readUInt16LE(c))) children.push(node(c));
    return { key, valueAt, valueBytes, text, children };
  };
  const top = node(0);
  const word = (offset) => b.readUInt16LE(top.valueAt + offset);
  // VS_FIXEDFILEINFO: signature, struct version, then the file version's
  // high and low dwords, each dword's high word first.
  const fixed = [word(10), word(8), word(14), word(12)].join('.');
  const table = top.children.find((c) => c.key === 'StringFileInfo')?.children[0];
  const strings = {};
  for (const s of table?.children ?? []) {
    strings[s.key] = b.toString('utf16le', s.valueAt, s.valueAt + s.valueBytes).replace(/\0+$/, '');
  }
  return { fixed, strings };
}

// The images of each icon group: [{ id, images: [{ width, height, bits, bytes }] }].
export function peIconGroups(buf) {
  const icons = new Map(peResources(buf, RT_ICON).map((r) => [r.id, r.bytes]));
  return peResources(buf, RT_GROUP_ICON).map(({ id, bytes }) => ({
    id,
    images: Array.from({ length: bytes.readUInt16LE(4) }, (_, i) => {
      const e = 6 + i * 14;
      return {
        width: bytes[e] || 256,
        height: bytes[e + 1] || 256,
        bits: bytes.readUInt16LE(e + 6),
        bytes: icons.get(bytes.readUInt16LE(e + 12)),
      };
    }),
  }));
}

// IMAGE_DLLCHARACTERISTICS_* flags of the optional header.
export const DLL_HIGH_ENTROPY_VA = 0x0020;
export const DLL_DYNAMIC_BASE = 0x0040;
export const DLL_NX_COMPAT = 0x0100;

// What the loader and a debugger read from an image: its preferred base,
// entry point, file characteristics (IMAGE_FILE_*), DllCharacteristics, the
// size of its base relocations (an image with none cannot be moved,
// whatever DYNAMIC_BASE says), the COFF
// symbol count, its sections by name (a name longer than 8 characters is
// "/<offset>" into the COFF string table), and the .gnu_debuglink (the
// separate symbol file's name and CRC-32), if any.
export function peImage(buf) {
  const { magic, sections } = headers(buf);
  const pe = buf.readUInt32LE(0x3c);
  const symbolTable = buf.readUInt32LE(pe + 12);
  const symbolCount = buf.readUInt32LE(pe + 16);
  const optional = pe + 24;
  const plus = magic === 0x20b;
  const directories = optional + (plus ? 112 : 96);
  const names = sections.map((_, i) => {
    const at = optional + buf.readUInt16LE(pe + 20) + i * 40;
    const raw = buf.toString('latin1', at, at + 8).replace(/\0+$/, '');
    if (!raw.startsWith('/')) return raw;
    const from = symbolTable + symbolCount * 18 + Number(raw.slice(1));
    return buf.toString('latin1', from, buf.indexOf(0, from));
  });
  const named = sections.map((s, i) => ({ ...s, name: names[i] }));
  const link = named.find((s) => s.name === '.gnu_debuglink');
  let debugLink;
  if (link) {
    const end = buf.indexOf(0, link.rawPointer);
    debugLink = {
      file: buf.toString('latin1', link.rawPointer, end),
      crc: buf.readUInt32LE(link.rawPointer + ((end - link.rawPointer + 4) & ~3)),
    };
  }
  return {
    imageBase: plus ? buf.readBigUInt64LE(optional + 24) : BigInt(buf.readUInt32LE(optional + 28)),
    entryRva: buf.readUInt32LE(optional + 16),
    characteristics: buf.readUInt16LE(pe + 22),
    dllCharacteristics: buf.readUInt16LE(optional + 70),
    relocationSize: buf.readUInt32LE(directories + 5 * 8 + 4),
    symbolCount,
    sections: named,
    debugLink,
  };
}

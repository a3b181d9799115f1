#include "app_icon.h"

#include <vector>

namespace {

struct LoadedIcon {
  int width;
  int height;
  HICON icon;
};

}  // namespace

HICON LoadAppIcon(int width_metric, int height_metric) {
  // Never freed, like the icons it holds.
  static auto* loaded = new std::vector<LoadedIcon>();
  const int width = GetSystemMetrics(width_metric);
  const int height = GetSystemMetrics(height_metric);
  for (const LoadedIcon& each : *loaded) {
    if (each.width == width && each.height == height) return each.icon;
  }
  auto* icon = static_cast<HICON>(LoadImageW(
      GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResourceId),
      IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
  // A missing icon is looked for again next time; it costs nothing held.
  if (icon != nullptr) loaded->push_back({width, height, icon});
  return icon;
}

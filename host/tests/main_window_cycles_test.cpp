// The main window made and destroyed a hundred times in one process, each
// time with its engine, plugins and channel: what one cycle takes from the
// system, its destruction must give back. The windows stay hidden, as the
// host makes them (only the application shows its window), which is also
// what keeps the cycles fast under Wine without a window manager.
#include "flutter_window.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <tuple>

#include "standin/control.h"
#include "sub_window_client.h"

namespace {

const flutter::DartProject kBundle(L"data");

// What the process holds from the system. Where the system does not
// report a figure (Wine leaves the GUI object counts at 0 with
// ERROR_CALL_NOT_IMPLEMENTED, the handle count at 0 and the private bytes
// empty), the same quantity is counted here from what it does report.
struct Holdings {
  std::optional<DWORD> gdi_objects;
  std::optional<DWORD> user_objects;
  DWORD handles = 0;
  const char* handles_source = "";
  SIZE_T private_bytes = 0;
  const char* private_bytes_source = "";
  // This thread's windows, top-level and children.
  DWORD windows = 0;
};

// A running process with a window always holds GUI objects: 0 means the
// system does not count them.
std::optional<DWORD> GuiObjects(DWORD kind) {
  const DWORD count = GetGuiResources(GetCurrentProcess(), kind);
  if (count == 0) return std::nullopt;
  return count;
}

// The open handles, found by asking the system about every handle value
// up to a bound far above what this process uses.
DWORD ProbeOpenHandles() {
  DWORD open = 0;
  for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
  }
  return open;
}

// The committed private memory of the process, region by region.
SIZE_T CommittedPrivateBytes() {
  SIZE_T committed = 0;
  MEMORY_BASIC_INFORMATION region;
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof(region)) == sizeof(region)) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      committed += region.RegionSize;
    }
    const char* next =
        static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return committed;
}

DWORD ThreadWindows() {
  DWORD count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM context) -> BOOL {
        auto* count = reinterpret_cast<DWORD*>(context);
        ++*count;
        EnumChildWindows(
            window,
            [](HWND, LPARAM context) -> BOOL {
              ++*reinterpret_cast<DWORD*>(context);
              return TRUE;
            },
            context);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

Holdings Measure() {
  Holdings held;
  HANDLE process = GetCurrentProcess();
  held.gdi_objects = GuiObjects(GR_GDIOBJECTS);
  held.user_objects = GuiObjects(GR_USEROBJECTS);

  DWORD handles = 0;
  if (GetProcessHandleCount(process, &handles) && handles > 0) {
    held.handles = handles;
    held.handles_source = "GetProcessHandleCount";
  } else {
    held.handles = ProbeOpenHandles();
    held.handles_source = "probed";
  }

  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof(memory);
  if (GetProcessMemoryInfo(process,
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof(memory)) &&
      memory.PrivateUsage > 0) {
    held.private_bytes = memory.PrivateUsage;
    held.private_bytes_source = "GetProcessMemoryInfo";
  } else {
    held.private_bytes = CommittedPrivateBytes();
    held.private_bytes_source = "committed private regions";
  }
  held.windows = ThreadWindows();
  return held;
}

std::string Figure(const std::optional<DWORD>& count) {
  return count ? std::to_string(*count) : "not reported by this system";
}

void Print(const char* when, const Holdings& held) {
  std::printf(
      "[ figure ] %s: GDI objects %s, USER objects %s, handles %lu (%s), "
      "private bytes %zu (%s), windows %lu\n",
      when, Figure(held.gdi_objects).c_str(),
      Figure(held.user_objects).c_str(), held.handles, held.handles_source,
      held.private_bytes, held.private_bytes_source, held.windows);
}

// One life of the main window as the host lives it: made hidden with its
// engine running, its queued messages handled, then destroyed with the
// object.
void CreateAndDestroyMainWindow() {
  {
    FlutterWindow window(kBundle);
    ASSERT_TRUE(window.Create(L"Zandrel Notes", {10, 10}, {1280, 720}));
    ASSERT_FALSE(IsWindowVisible(window.GetWindowHandle()));
    ASSERT_EQ(StandinEngineCount(), 1u);
    DispatchPendingMessages();
  }
  ASSERT_EQ(StandinEngineCount(), 0u);
  DispatchPendingMessages();
}

// Growth allowed after the warm-up: far below one object, handle or page
// per cycle, so a per-cycle leak shows, while lazily made caches do not.
constexpr DWORD kObjectMargin = 8;
constexpr DWORD kHandleMargin = 8;
constexpr SIZE_T kPrivateBytesMargin = SIZE_T{256} * 1024;

TEST(MainWindowCycles, HundredCreateAndDestroyCyclesGiveEverythingBack) {
  constexpr int kWarmUp = 10;
  constexpr int kCycles = 100;
  for (int i = 0; i < kWarmUp; ++i) {
    ASSERT_NO_FATAL_FAILURE(CreateAndDestroyMainWindow());
  }
  const Holdings before = Measure();
  for (int i = 0; i < kCycles; ++i) {
    SCOPED_TRACE(testing::Message() << "cycle " << i);
    ASSERT_NO_FATAL_FAILURE(CreateAndDestroyMainWindow());
  }
  const Holdings after = Measure();
  Print("after the warm-up", before);
  Print("after 100 cycles", after);

  for (const auto& [name, counted_before, counted_after] :
       {std::tuple{"GDI objects", before.gdi_objects, after.gdi_objects},
        std::tuple{"USER objects", before.user_objects, after.user_objects}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(counted_before.has_value(), counted_after.has_value());
    if (counted_before && counted_after) {
      EXPECT_LE(*counted_after, *counted_before + kObjectMargin);
    } else {
      // Said in the test's output and its report, so that a run on such a
      // system is not read as having compared them. (The windows are
      // counted below; the icons each window holds are checked by the
      // window tests.)
      std::printf("[ not compared ] %s: this system reports no count\n", name);
      ::testing::Test::RecordProperty(std::string(name) + " compared", "no: not reported by this system");
    }
  }
  EXPECT_LE(after.handles, before.handles + kHandleMargin);
  EXPECT_LE(after.private_bytes, before.private_bytes + kPrivateBytesMargin);
  EXPECT_EQ(after.windows, before.windows);
}

}  // namespace

// Reads and presses the controls of another program's dialogs, as a user
// at the screen would, for the installer's wizard tests.
//
//   dialog_control.exe texts "<window title>"
//       For each visible top-level window with that title (trailing spaces
//       aside), a line "window",
//       then a line per visible child control: its class, a tab, its text
//       (accelerator ampersands removed) and, for a check box, a tab and
//       "checked" or "unchecked"; then a line "owns", a tab and the title
//       for each visible window it owns (a dialog it opened).
//   dialog_control.exe click "<window title>" "<control text>"
//       Presses the first visible, enabled control with that text (without
//       ampersands) in such a window; posted, so a dialog it opens does not
//       hold this program.
//   dialog_control.exe type "<window title>" "<text>"
//       Replaces the text of the first visible, enabled edit box in such a
//       window, as typing would (the window hears of the change).
//   dialog_control.exe ok "<window title>"
//       Presses the OK button (IDOK) of a visible dialog that such a window
//       owns (one it opened, such as a folder picker), whatever its title
//       and the button's text; posted.
//
// Every outcome says at least a line ("done" for a press or typing done),
// so that a run that said nothing is known for one Wine failed to start.
// Exit status 0; 1 when no such window or control exists; 2 on bad
// arguments.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring ClassOf(HWND window) {
  wchar_t buffer[256] = L"";
  GetClassNameW(window, buffer, 256);
  return buffer;
}

std::wstring TextOf(HWND window) {
  wchar_t buffer[1024] = L"";
  if (ClassOf(window) == L"Edit") {
    // An edit box keeps its text itself: GetWindowText reads no other
    // program's, so the box is asked.
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, &copied);
  } else {
    GetWindowTextW(window, buffer, 1024);
  }
  std::wstring text;
  for (const wchar_t* c = buffer; *c; ++c) {
    if (*c != L'&') text += *c;
  }
  return text;
}

std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0,
                                 nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size,
                        nullptr, nullptr);
  }
  return out;
}

struct Windows {
  std::wstring title;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  auto* windows = reinterpret_cast<Windows*>(context);
  // The wizard's caption carries a trailing space on some pages.
  std::wstring title = TextOf(window);
  while (!title.empty() && title.back() == L' ') title.pop_back();
  if (IsWindowVisible(window) && title == windows->title) {
    windows->found.push_back(window);
  }
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

std::vector<HWND> ChildrenOf(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

struct Owned {
  HWND owner;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOwned(HWND window, LPARAM context) {
  auto* owned = reinterpret_cast<Owned*>(context);
  if (GetWindow(window, GW_OWNER) == owned->owner && IsWindowVisible(window)) {
    owned->found.push_back(window);
  }
  return TRUE;
}

// The visible top-level windows `owner` owns.
std::vector<HWND> OwnedBy(HWND owner) {
  Owned owned{owner, {}};
  EnumWindows(CollectOwned, reinterpret_cast<LPARAM>(&owned));
  return owned.found;
}

bool IsCheckBox(HWND control) {
  LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  return ClassOf(control) == L"Button" &&
         (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX);
}

// Presses, types or reads as the mode says; returns whether the window held
// what was asked for.
bool Act(const std::wstring& mode, const std::vector<HWND>& windows,
         const wchar_t* text) {
  for (HWND window : windows) {
    if (mode == L"ok") {
      for (HWND dialog : OwnedBy(window)) {
        HWND button = GetDlgItem(dialog, IDOK);
        if (button != nullptr && IsWindowEnabled(button)) {
          PostMessageW(button, BM_CLICK, 0, 0);
          return true;
        }
      }
      continue;
    }
    if (mode == L"texts") std::printf("window\n");
    for (HWND control : ChildrenOf(window)) {
      if (!IsWindowVisible(control)) continue;
      if (mode == L"texts") {
        std::printf("%s\t%s", Utf8(ClassOf(control)).c_str(),
                    Utf8(TextOf(control)).c_str());
        if (IsCheckBox(control)) {
          bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
          std::printf("\t%s", checked ? "checked" : "unchecked");
        }
        std::printf("\n");
      } else if (mode == L"type" && ClassOf(control) == L"Edit" &&
                 IsWindowEnabled(control)) {
        SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        return true;
      } else if (mode == L"click" && TextOf(control) == text &&
                 IsWindowEnabled(control)) {
        PostMessageW(control, BM_CLICK, 0, 0);
        return true;
      }
    }
    if (mode == L"texts") {
      for (HWND dialog : OwnedBy(window)) {
        std::printf("owns\t%s\n", Utf8(TextOf(dialog)).c_str());
      }
    }
  }
  return mode == L"texts";
}

}  // namespace

int main() {
  // The arguments as UTF-16, as the shell split them (the C runtime's
  // narrow argv would lose what the code page cannot hold).
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 2;
  std::wstring mode = argc > 1 ? argv[1] : L"";
  if (!((mode == L"texts" && argc == 3) || (mode == L"click" && argc == 4) ||
        (mode == L"type" && argc == 4) || (mode == L"ok" && argc == 3))) {
    (void)std::fprintf(stderr,
                       "usage: dialog_control.exe texts \"<title>\" | "
                       "click \"<title>\" \"<control text>\" | "
                       "type \"<title>\" \"<text>\" | ok \"<title>\"\n");
    return 2;
  }
  Windows windows{argv[2], {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
  if (windows.found.empty()) {
    (void)std::fprintf(stderr, "dialog_control: no window titled \"%s\"\n",
                       Utf8(argv[2]).c_str());
    return 1;
  }
  if (!Act(mode, windows.found, argc > 3 ? argv[3] : nullptr)) {
    (void)std::fprintf(stderr, "dialog_control: \"%s\" holds nothing to %s\n",
                       Utf8(argv[2]).c_str(), Utf8(mode).c_str());
    return 1;
  }
  if (mode != L"texts") std::printf("done\n");
  return 0;
}

// The resources of the built zandrelnotes.exe in the bundle, read back from
// the file as the system reads them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <tuple>
#include <vector>

#include "host_process.h"

namespace {

// The product's version, stated here on its own (not read from the build),
// so that a version block derived wrongly from the project's version fails:
// the four numbers, and the text shown for them.
constexpr WORD kVersion[4] = {1, 0, 0, 2929};
constexpr const wchar_t* kVersionText = L"1.0.0+2929";

class ExecutableResources : public testing::Test {
 protected:
  void SetUp() override {
    path_ = BundleFolder() + L"\\zandrelnotes.exe";
    module_ = LoadLibraryExW(path_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE |
                                 LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // The bytes of resource `name` of `type`; empty when missing.
  std::string Resource(const wchar_t* type, const wchar_t* name) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return std::string(data, SizeofResource(module_, found));
  }

  std::wstring path_;
  HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
struct IconGroupHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bits_per_pixel;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(ExecutableResources, IconGroup101HoldsFourSizesAt32Bits) {
  const std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
  ASSERT_GE(group.size(), sizeof(IconGroupHeader));
  IconGroupHeader header;
  std::memcpy(&header, group.data(), sizeof(header));
  EXPECT_EQ(header.type, 1);
  ASSERT_EQ(header.count, 4);
  ASSERT_EQ(group.size(),
            sizeof(IconGroupHeader) + 4 * sizeof(IconGroupEntry));
  const int expected_sizes[] = {16, 32, 48, 256};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected_sizes[i]);
    IconGroupEntry entry;
    std::memcpy(&entry,
                group.data() + sizeof(IconGroupHeader) +
                    i * sizeof(IconGroupEntry),
                sizeof(entry));
    // A width or height byte of 0 stands for 256.
    EXPECT_EQ(entry.width == 0 ? 256 : entry.width, expected_sizes[i]);
    EXPECT_EQ(entry.height == 0 ? 256 : entry.height, expected_sizes[i]);
    EXPECT_EQ(entry.bits_per_pixel, 32);
    // The image itself is there, at the size and depth the entry says.
    const std::string image = Resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
    ASSERT_EQ(image.size(), entry.bytes);
    BITMAPINFOHEADER bitmap;
    std::memcpy(&bitmap, image.data(), sizeof(bitmap));
    EXPECT_EQ(bitmap.biWidth, expected_sizes[i]);
    EXPECT_EQ(bitmap.biBitCount, 32);
  }
}

TEST_F(ExecutableResources, ManifestAsksForInvokerLevelPerMonitorV2AndWindows10) {
  const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  const char* settings[] = {
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
      ">PerMonitorV2</dpiAwareness>",
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
  };
  for (const char* setting : settings) {
    EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
  }
  // Exactly one supported operating system.
  EXPECT_EQ(manifest.find("<supportedOS", manifest.find("<supportedOS") + 1),
            std::string::npos);
}

TEST_F(ExecutableResources, VersionBlockNamesTheProductAndVersion) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, block.data()));

  struct Translation {
    WORD language;
    WORD code_page;
  }* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, sizeof(Translation));
  EXPECT_EQ(translation->language, 0x0409);
  EXPECT_EQ(translation->code_page, 1252);

  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"CompanyName", L"Kestavon LLC"},
      {L"FileDescription", L"Zandrel Notes"},
      {L"FileVersion", kVersionText},
      {L"InternalName", L"Zandrel Notes"},
      {L"OriginalFilename", L"zandrelnotes.exe"},
      {L"ProductName", L"Zandrel Notes"},
      {L"ProductVersion", kVersionText},
  };
  // The strings live under the block named by the translation: language
  // then code page, in hexadecimal.
  wchar_t block_name[9];
  (void)swprintf(block_name, 9, L"%04x%04x", translation->language,
                 translation->code_page);
  EXPECT_EQ(std::wstring(block_name), L"040904e4");
  for (const auto& [name, expected] : strings) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    const std::wstring key =
        std::wstring(L"\\StringFileInfo\\") + block_name + L"\\" + name;
    wchar_t* value = nullptr;
    UINT value_length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(),
                               reinterpret_cast<void**>(&value),
                               &value_length));
    EXPECT_EQ(std::wstring(value), std::wstring(expected));
  }

  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\",
                             reinterpret_cast<void**>(&fixed), &length));
  // Each version is two dwords: the first two numbers in the high one, the
  // other two in the low one, each number's word high first.
  for (const auto& [name, ms, ls] :
       {std::tuple{"file version", fixed->dwFileVersionMS, fixed->dwFileVersionLS},
        std::tuple{"product version", fixed->dwProductVersionMS,
                   fixed->dwProductVersionLS}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(HIWORD(ms), kVersion[0]);
    EXPECT_EQ(LOWORD(ms), kVersion[1]);
    EXPECT_EQ(HIWORD(ls), kVersion[2]);
    EXPECT_EQ(LOWORD(ls), kVersion[3]);
  }
}

}  // namespace

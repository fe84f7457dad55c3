// What Korvane.exe's .rc builds into a program, read back as Windows reads it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "korvane/version.h"
#include "platform/system/windows_api.h"

namespace korvane {
namespace {

// Reads resources and version data back from the running test program itself, so the checks see
// what was really linked in. Resource returns a view over the loaded module's own memory, which
// needs no freeing and lasts as long as the program; a resource that is not found or does not load
// gives an empty view. The manifest and icon tests go through it, while the version test asks the
// version API about the program's file by path.
std::string_view Resource(const wchar_t* name, const wchar_t* type) {
  HRSRC found = FindResourceW(nullptr, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) return {};
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

TEST(WindowsResourcesTest, TheManifestAsksForPerMonitorDpiAwarenessAndNoElevation) {
  const std::string_view manifest =
      Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // the process's own, RT_MANIFEST
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("<dpiAwareness"), std::string_view::npos);
  EXPECT_NE(manifest.find("PerMonitorV2"), std::string_view::npos);
  EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string_view::npos);
}

TEST(WindowsResourcesTest, TheIconGroupHoldsImagesThatAreInTheProgram) {
  const std::string_view group = Resource(L"IDI_ICON1", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6U);
  // The group lists each image by size; Windows picks one by the size it needs.
  for (const int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    const int id =
        LookupIconIdFromDirectoryEx(reinterpret_cast<PBYTE>(const_cast<char*>(group.data())), TRUE,
                                    size, size, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    EXPECT_FALSE(Resource(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)).empty());  // RT_ICON
  }
}

TEST(WindowsResourcesTest, TheVersionIsTheProjectsOwn) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0U);
  const DWORD size = GetFileVersionInfoSizeW(self, nullptr);
  ASSERT_GT(size, 0U);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS));
  EXPECT_EQ(version, kVersion);

  // The texts Explorer shows, in the Simplified Chinese block.
  for (const wchar_t* name : {L"ProductVersion", L"FileVersion"}) {
    wchar_t* value = nullptr;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length));
    const std::u16string text(reinterpret_cast<const char16_t*>(value));
    EXPECT_EQ(text, kVersionText);
  }
}

}  // namespace
}  // namespace korvane

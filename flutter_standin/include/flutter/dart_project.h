// Where the application's bundle lies and how its entry point is called.
#ifndef FLUTTER_STANDIN_FLUTTER_DART_PROJECT_H_
#define FLUTTER_STANDIN_FLUTTER_DART_PROJECT_H_

#include <string>
#include <utility>
#include <vector>

namespace flutter {

class DartProject {
 public:
  // |path| is the bundle's data folder, relative to the executable's folder
  // or absolute; it holds "flutter_assets", "icudtl.dat" and "app.so".
  explicit DartProject(const std::wstring& path)
      : assets_path_(path + L"\\flutter_assets"),
        icu_data_path_(path + L"\\icudtl.dat"),
        aot_library_path_(path + L"\\app.so") {}

  ~DartProject() = default;

  // Empty means the default entry point, "main".
  void set_dart_entrypoint(const std::string& entrypoint) {
    dart_entrypoint_ = entrypoint;
  }
  const std::string& dart_entrypoint() const { return dart_entrypoint_; }

  void set_dart_entrypoint_arguments(std::vector<std::string> arguments) {
    dart_entrypoint_arguments_ = std::move(arguments);
  }
  const std::vector<std::string>& dart_entrypoint_arguments() const {
    return dart_entrypoint_arguments_;
  }

  const std::wstring& assets_path() const { return assets_path_; }
  const std::wstring& icu_data_path() const { return icu_data_path_; }
  const std::wstring& aot_library_path() const { return aot_library_path_; }

 private:
  std::wstring assets_path_;
  std::wstring icu_data_path_;
  std::wstring aot_library_path_;
  std::string dart_entrypoint_;
  std::vector<std::string> dart_entrypoint_arguments_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_DART_PROJECT_H_

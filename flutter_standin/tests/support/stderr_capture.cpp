/*
 * Redirects descriptor 2 to a temporary file and later puts the saved descriptor back, reads the
 * file and deletes it. The destructor calls the same finishing step, which does nothing once the
 * saved descriptor is -1.
 */
#include "stderr_capture.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

StderrCapture::StderrCapture() {
  wchar_t folder[MAX_PATH];
  wchar_t file[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"err", /*uUnique=*/0, file);
  char narrow[MAX_PATH * 3];
  WideCharToMultiByte(CP_ACP, 0, file, -1, narrow, sizeof(narrow), nullptr,
                      nullptr);
  path_ = narrow;

  // Text buffered before the capture must reach the old target first, or it would land in the
  // file.
  std::cerr.flush();
  (void)std::fflush(stderr);
  saved_descriptor_ = _dup(2);
  const int target = _open(path_.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
  _dup2(target, 2);  // also makes it the Windows standard error handle
  _close(target);
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
  if (saved_descriptor_ < 0) return "";
  std::cerr.flush();
  (void)std::fflush(stderr);
  _dup2(saved_descriptor_, 2);
  _close(saved_descriptor_);
  saved_descriptor_ = -1;

  std::ifstream written(path_, std::ios::binary);
  std::ostringstream text;
  text << written.rdbuf();
  written.close();
  (void)std::remove(path_.c_str());
  return text.str();
}

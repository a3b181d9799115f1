/*
 * Keeps the notes in one vector in creation order and answers each read by scanning it under the
 * mutex. Add appends under that same mutex, then calls the listener once the lock is gone.
 */
#include "notes_model.h"

#include <algorithm>
#include <utility>

namespace standin_app {
namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Contains(const std::string& text, const std::string& part) {
  auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                           [](char a, char b) {
                             return LowerAscii(a) == LowerAscii(b);
                           });
  // An empty part is found at text.begin(), which equals text.end() when text is empty too; the
  // second test makes that case match.
  return found != text.end() || part.empty();
}

}  // namespace

void NotesModel::SetChangeListener(ChangeListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

Note NotesModel::Add(std::string title, std::string body) {
  Note note;
  ChangeListener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    note.id = next_id_++;
    note.title = std::move(title);
    note.body = std::move(body);
    notes_.push_back(note);
    // Copied while locked so the call below needs no lock: a listener that called All() under it
    // would block on the non-recursive mutex.
    listener = listener_;
  }
  if (listener) listener();
  return note;
}

std::vector<Note> NotesModel::All() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notes_;
}

std::optional<Note> NotesModel::Find(int64_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Note& note : notes_) {
    if (note.id == id) return note;
  }
  return std::nullopt;
}

std::vector<Note> NotesModel::Search(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Note> found;
  for (const Note& note : notes_) {
    if (Contains(note.title, text) || Contains(note.body, text)) {
      found.push_back(note);
    }
  }
  return found;
}

}  // namespace standin_app

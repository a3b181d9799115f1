// The application's notes, kept in memory for the running engine. The agent
// endpoint's thread adds notes while the window thread paints them, so every
// operation takes the model's lock and hands out copies.
#ifndef FLUTTER_STANDIN_APPLICATION_NOTES_MODEL_H_
#define FLUTTER_STANDIN_APPLICATION_NOTES_MODEL_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin_app {

struct Note {
  int64_t id = 0;  // from 1, in order of creation
  std::string title;
  std::string body;
};

class NotesModel {
 public:
  // Told after every change, on the thread that made it, outside the lock.
  // The view uses it to post itself a repaint; it must not block.
  using ChangeListener = std::function<void()>;

  NotesModel() = default;
  NotesModel(const NotesModel&) = delete;
  NotesModel& operator=(const NotesModel&) = delete;

  // REQUIRES: called before other threads use the model.
  void SetChangeListener(ChangeListener listener);

  // Adds a note and returns it with its new id.
  Note Add(std::string title, std::string body);

  std::vector<Note> All() const;
  std::optional<Note> Find(int64_t id) const;
  // Notes whose title or body contains |text|, compared without regard to
  // the case of ASCII letters; every note for an empty |text|.
  std::vector<Note> Search(const std::string& text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Note> notes_;
  int64_t next_id_ = 1;
  ChangeListener listener_;
};

}  // namespace standin_app

#endif  // FLUTTER_STANDIN_APPLICATION_NOTES_MODEL_H_

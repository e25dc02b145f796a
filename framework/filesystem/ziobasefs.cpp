#include "framework/filesystem/ziobasefs.h"

void zIOBaseFS::CloseAll() {
  for (;;) {
    zIOHandle* h = nullptr;
    {
      std::lock_guard<std::mutex> lock(handles_mutex_);
      if (handles_.First()) h = handles_.First()->value;
    }
    if (!h) return;
    if (!Close(h)) {
      // Close() failed but must still have untracked the handle; make sure we
      // cannot loop forever on a handle a broken Close() left behind.
      std::lock_guard<std::mutex> lock(handles_mutex_);
      if (handles_.First() && handles_.First()->value == h) handles_.Remove(handles_.First());
    }
  }
}

int zIOBaseFS::OpenHandleCount() const {
  std::lock_guard<std::mutex> lock(handles_mutex_);
  return handles_.Count();
}

bool zIOBaseFS::Track(zIOHandle* handle) {
  std::lock_guard<std::mutex> lock(handles_mutex_);
  return handles_.Add(handle) != nullptr;
}

bool zIOBaseFS::Untrack(zIOHandle* handle) {
  std::lock_guard<std::mutex> lock(handles_mutex_);
  return handles_.RemoveValue(handle);
}

bool zIOBaseFS::IsOpenName(const zString& name) const {
  std::lock_guard<std::mutex> lock(handles_mutex_);
  for (zIOHandle* h : handles_)
    if (h->name == name) return true;
  return false;
}

#pragma once
// ztLinkedList<T>: a list that allocates one node per element.
// Clearing or destroying the list frees the nodes only: pointer elements are
// not deleted (their owners delete them first).

#include <new>
#include <utility>

template <class T>
struct ztLinkedListNode {
  T value;
  ztLinkedListNode* previous = nullptr;
  ztLinkedListNode* next = nullptr;
};

template <class T>
class ztLinkedList {
 public:
  using Node = ztLinkedListNode<T>;

  ztLinkedList() = default;
  ztLinkedList(const ztLinkedList&) = delete;
  ztLinkedList& operator=(const ztLinkedList&) = delete;
  virtual ~ztLinkedList() { Clear(); }

  // Appends; returns the node, or null when allocation fails.
  Node* Add(const T& value) {
    Node* n = new (std::nothrow) Node{value, last_, nullptr};
    if (!n) return nullptr;
    if (last_) last_->next = n; else first_ = n;
    last_ = n;
    ++count_;
    return n;
  }
  // Appends unless an equal value is already present (then returns that node).
  Node* Add(const T& value, bool unique) {
    if (unique) {
      if (Node* found = Find(value)) return found;
    }
    return Add(value);
  }
  Node* AddFront(const T& value) {
    Node* n = new (std::nothrow) Node{value, nullptr, first_};
    if (!n) return nullptr;
    if (first_) first_->previous = n; else last_ = n;
    first_ = n;
    ++count_;
    return n;
  }
  // Inserts after the node (null: at the front).
  Node* InsertAfter(Node* after, const T& value) {
    if (!after) return AddFront(value);
    Node* n = new (std::nothrow) Node{value, after, after->next};
    if (!n) return nullptr;
    if (after->next) after->next->previous = n; else last_ = n;
    after->next = n;
    ++count_;
    return n;
  }
  // Unlinks and frees the node (which must belong to this list).
  void Remove(Node* n) {
    if (!n) return;
    if (n->previous) n->previous->next = n->next; else first_ = n->next;
    if (n->next) n->next->previous = n->previous; else last_ = n->previous;
    delete n;
    --count_;
  }
  // Removes the first node holding an equal value; false when none.
  bool RemoveValue(const T& value) {
    Node* n = Find(value);
    if (!n) return false;
    Remove(n);
    return true;
  }
  Node* Find(const T& value) const {
    for (Node* n = first_; n; n = n->next)
      if (n->value == value) return n;
    return nullptr;
  }
  void Clear() {
    Node* n = first_;
    while (n) {
      Node* next = n->next;
      delete n;
      n = next;
    }
    first_ = last_ = nullptr;
    count_ = 0;
  }
  int Count() const { return count_; }
  Node* First() const { return first_; }
  Node* Last() const { return last_; }
  // Value at position i (walks from the front), or null.
  T* At(int i) const {
    Node* n = first_;
    while (n && i-- > 0) n = n->next;
    return n ? &n->value : nullptr;
  }

  // Range-for support over values.
  struct Iterator {
    Node* n;
    T& operator*() const { return n->value; }
    Iterator& operator++() { n = n->next; return *this; }
    bool operator!=(const Iterator& o) const { return n != o.n; }
  };
  Iterator begin() const { return {first_}; }
  Iterator end() const { return {nullptr}; }

 private:
  int count_ = 0;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
};

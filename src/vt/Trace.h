// Command trace: the numbered PASS/FAIL lines of the trace window and its
// status text. The window (Form2) only shows this model.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

extern bool TraceVisible;  // Form2 is shown
// The trace window says when it is shown or hidden: lines are made only
// while it is shown.
void TraceWindowShown(bool shown);
extern int32_t TraceCounter;

// The kept lines, oldest first, as a ring of reused buffers: a full list
// takes a new line by writing over the oldest one's storage, with no
// allocation and no move of the others.
class TraceList {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const QByteArray& operator[](size_t i) const { return slots_[Slot(i)]; }
  const QByteArray& front() const { return slots_[first_]; }
  const QByteArray& back() const { return slots_[Slot(count_ - 1)]; }
  void push_back(QByteArray line) { Append() = std::move(line); }
  void pop_front();
  // The slot after the last line, now the last line, holding whatever
  // buffer it held before (the caller sets its text).
  QByteArray& Append();
  void clear();    // the lines go, the buffers stay for reuse
  void release();  // the lines and the buffers go

  class const_iterator {
   public:
    const_iterator(const TraceList* list, size_t i) : list_(list), i_(i) {}
    const QByteArray& operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    const TraceList* list_;
    size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }

 private:
  size_t Slot(size_t i) const {
    const size_t j = first_ + i;
    return j >= slots_.size() ? j - slots_.size() : j;
  }
  std::vector<QByteArray> slots_;
  size_t first_ = 0, count_ = 0;
};
extern TraceList TraceLines;      // at most 1001 lines after an append
extern uint64_t TraceGeneration;  // bumped on every change of TraceLines
// Position of TraceLines.front() in the sequence of all lines ever added
// (trimmed and cleared lines count), so a view can follow the list by
// dropping and appending instead of rebuilding.
extern uint64_t TraceFirstLine;

constexpr int TraceKeepLines = 1000;  // lines kept before an append

// Does nothing while the window is hidden.
void AddTraceLine(const QByteArray& text);
// The same for a text in two pieces (a mark and the bytes of a sequence),
// without building it first.
void AddTraceLine(const char* mark, int markLen, const char* bytes, int len);
QString TraceStatusText();
void TraceClearList();        // "clear command list"
void TraceInsertBlankLine();  // "insert blank line"
QByteArray TraceAllText();    // lines joined by CR LF

void ResetTrace();

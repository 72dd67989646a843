// Benchmark corpora: host output of the kinds a BASIC board sends, made
// deterministically (same bytes on every run and machine) from sequences
// the terminal carries out.
#pragma once
#include <QByteArray>
#include <vector>

struct CorpusKind {
  const char* name;
  const char* what;
  QByteArray (*make)(int bytes);
  bool vtermComparable;  // a plain-terminal workload libvterm can be held against
};

// Each corpus is about `bytes` long and ends at the end of a line or command.
QByteArray DenseTextCorpus(int bytes);      // full lines of words, CR LF
QByteArray ColourScrollCorpus(int bytes);   // SGR colours and text, LF on the bottom row
QByteArray CursorMotionCorpus(int bytes);   // full-screen updates: CUP and a field of text
QByteArray BasicSessionCorpus(int bytes);   // listings, prompts, some colour, erase, moves
QByteArray GraphicsCorpus(int bytes);       // DLE command lines, CR LF after each
QByteArray BasicGraphicsCorpus(int bytes);  // a BASIC session that also draws

const std::vector<CorpusKind>& CorpusKinds();

// Graphics corpora of one kind of command, for the cost of each primitive.
enum class GfxKind {
  Line,
  Plot,
  BoxFill,
  Arc,
  Scroll,
  Ink,
  ClearSmall,
  ClearWhole,
  ShortLine,
  WideLine,
  WideDrawTo,
  WideArc
};
struct GfxKindInfo {
  GfxKind kind;
  const char* name;
  const char* what;
};
const std::vector<GfxKindInfo>& GfxKinds();
QByteArray GraphicsKindCorpus(GfxKind kind, int bytes);

// Graphics command lines in a corpus (each opens with one DLE).
int CountGraphicsCommands(const QByteArray& corpus);

// Graphics corpora draw on a layer of this size: the VGA 9 x 16 screen.
constexpr int CorpusLayerWidth = 720;
constexpr int CorpusLayerHeight = 384;

// vterm-parse: libvterm's own parse of a byte stream, as a whole process,
// the peer of vantrel-render in bench/wholeprocess.sh: the files (standard
// input when none) read in 64 KB pieces into a 24 x 80 screen, UTF-8 off,
// then the screen's first character written out so the work is not idle.
extern "C" {
#include <vterm.h>
}

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  static char buffer[64 * 1024];
  auto feed = [&](std::FILE* f) {
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) vterm_input_write(vt, buffer, n);
    return !std::ferror(f);
  };
  bool ok = true;
  if (argc < 2) ok = feed(stdin);
  for (int i = 1; i < argc; ++i) {
    std::FILE* f = std::strcmp(argv[i], "-") == 0 ? stdin : std::fopen(argv[i], "rb");
    if (!f) {
      std::fprintf(stderr, "vterm-parse: cannot read '%s'\n", argv[i]);
      return 1;
    }
    ok = feed(f) && ok;
    if (f != stdin) std::fclose(f);
  }
  VTermScreenCell cell;
  vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
  std::printf("%c\n", cell.chars[0] ? char(cell.chars[0]) : ' ');
  vterm_free(vt);
  return ok ? 0 : 1;
}

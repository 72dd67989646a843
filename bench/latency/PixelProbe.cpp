// Host byte to pixel, measured from outside the terminal: this program is
// the host. It sends one character at a known time over a loopback TCP
// connection, a pseudo-terminal it creates, or a FIFO (read by a program
// inside a terminal such as xterm), and polls one screen cell's pixels with
// XGetImage until they show the character. Any terminal can be measured the
// same way, side by side in one run.
//
//   vantrel-pixel-probe --window ID|@FILE (--rect X,Y,W,H | --grid X,Y,FW,FH)
//                       [--rounds N | --flood FILE [--limit SECONDS]]
//                       [--typing SHAPE [--gap MIN,MAX]]
//                       (--tcp PORT | --pty LINK | --fifo PATH)
//
// @FILE: the window's id is read from FILE once the link is up (the
// terminal's window may only appear after it has connected).
// --tcp listens on 127.0.0.1:PORT and waits for the terminal to connect;
// --pty makes a pseudo-terminal and links its device at LINK for the
// terminal to open; --fifo makes a FIFO and writes into it. The rectangle is
// the first cell of the screen in the window's pixels; --grid gives where
// the screen starts and what the window adds to its 80 x 24 cells, and the
// cell's size is taken from the window's. Prints one line:
// rounds, median, p90, max in milliseconds and the rounds that never
// showed. Needs DISPLAY.
//
// --flood FILE sends the whole file as fast as the link takes it instead,
// then the character in the first cell (default colours, cursor home), and
// prints the time from the first byte until the cell shows it: the time
// until the flood's last screen is up, and the MB/s it makes.
//
// --typing SHAPE sends what a board echoes while someone types, each round
// after a pause of MIN..MAX ms (default 15..300), and polls the cell of row
// 6, column 10:
//   char    one character at the cursor, which sits on the cell
//   move    ESC[6;10H and the character
//   crmove  CR, ESC[6;10H and the character
//   bs      BS space BS, the echo of a backspace, over the character
//   movecr  ESC[6;10H, the character and CR
// Untimed bytes between rounds put the cursor (and the cell) where the shape
// starts from. A round alternates between '#' and a space.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "vantrel-pixel-probe: %s\n", what.c_str());
  std::exit(1);
}

struct Options {
  unsigned long window = 0;
  std::string windowFile;
  int x = 0, y = 0, w = 0, h = 0;
  bool grid = false;  // w, h: the window's size less 80 x 24 cells
  int rounds = 200;
  int tcpPort = 0;
  std::string ptyLink, fifoPath, flood;
  int limit = 600;  // seconds a flood's last screen is waited for
  std::string typing;
  std::string pidFile;           // the terminal's process, for its CPU time over the rounds
  int gapMin = 15, gapMax = 60;  // ms before each round
  bool gapGiven = false;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die("option " + a + " needs a value");
      return argv[++i];
    };
    if (a == "--window") {
      const std::string v = value();
      if (v.starts_with('@')) o.windowFile = v.substr(1);
      else o.window = std::strtoul(v.c_str(), nullptr, 0);
    } else if (a == "--rect") {
      if (std::sscanf(value().c_str(), "%d,%d,%d,%d", &o.x, &o.y, &o.w, &o.h) != 4) Die("--rect X,Y,W,H");
    } else if (a == "--grid") {
      if (std::sscanf(value().c_str(), "%d,%d,%d,%d", &o.x, &o.y, &o.w, &o.h) != 4) Die("--grid X,Y,FW,FH");
      o.grid = true;
    } else if (a == "--rounds") o.rounds = std::atoi(value().c_str());
    else if (a == "--tcp") o.tcpPort = std::atoi(value().c_str());
    else if (a == "--pty") o.ptyLink = value();
    else if (a == "--fifo") o.fifoPath = value();
    else if (a == "--flood") o.flood = value();
    else if (a == "--limit") o.limit = std::atoi(value().c_str());
    else if (a == "--typing") o.typing = value();
    else if (a == "--pid") {
      const std::string v = value();
      o.pidFile = v.starts_with('@') ? v.substr(1) : v;
    } else if (a == "--gap") {
      if (std::sscanf(value().c_str(), "%d,%d", &o.gapMin, &o.gapMax) != 2 || o.gapMin < 0 || o.gapMax < o.gapMin)
        Die("--gap MIN,MAX");
      o.gapGiven = true;
    } else Die("unknown option " + a);
  }
  if ((!o.window && o.windowFile.empty()) || (!o.grid && (o.w <= 0 || o.h <= 0)) || o.rounds <= 0)
    Die("--window and --rect or --grid are needed");
  if ((o.tcpPort > 0) + !o.ptyLink.empty() + !o.fifoPath.empty() != 1) Die("one of --tcp, --pty, --fifo");
  if (!o.typing.empty() && !o.gapGiven) o.gapMax = 300;
  return o;
}

// The host's end of the link, ready to write to.
int OpenLink(const Options& o) {
  if (o.tcpPort > 0) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(o.tcpPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0) Die("cannot listen on the port");
    std::printf("listening\n");
    std::fflush(stdout);
    const int c = accept(s, nullptr, nullptr);
    if (c < 0) Die("accept failed");
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    close(s);
    return c;
  }
  if (!o.ptyLink.empty()) {
    const int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) Die("no pseudo-terminal");
    unlink(o.ptyLink.c_str());
    if (symlink(ptsname(m), o.ptyLink.c_str()) != 0) Die("cannot link the pseudo-terminal");
    std::printf("listening\n");
    std::fflush(stdout);
    // What the terminal sends back is read and dropped, so it never blocks.
    std::thread([m] {
      char buf[256];
      while (read(m, buf, sizeof buf) > 0) {}
    }).detach();
    return m;
  }
  unlink(o.fifoPath.c_str());
  if (mkfifo(o.fifoPath.c_str(), 0600) != 0) Die("cannot make the FIFO");
  std::printf("listening\n");
  std::fflush(stdout);
  const int f = open(o.fifoPath.c_str(), O_WRONLY);  // until the reader opens it
  if (f < 0) Die("cannot open the FIFO");
  return f;
}

void Send(int fd, const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    const ssize_t n = write(fd, s.data() + at, s.size() - at);
    if (n <= 0) Die("the link does not take bytes");
    at += size_t(n);
  }
}

std::string ReadAll(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) Die("cannot read " + path);
  std::string data;
  char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
  std::fclose(f);
  return data;
}

struct Cell {
  Display* d;
  Window w;
  int x, y, width, height;
  // A hash of the cell's pixels; 0 when the window cannot be read.
  uint64_t Hash() const {
    XImage* img = XGetImage(d, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img) return 0;
    uint64_t h = 1469598103934665603ull;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        h ^= XGetPixel(img, c, r) & 0xFFFFFF;
        h *= 1099511628211ull;
      }
    XDestroyImage(img);
    return h;
  }
};

// CPU time of every thread of process pid in nanoseconds (the scheduler's
// own account, as perf's task-clock), or -1.
int64_t CpuNs(long pid) {
  if (pid <= 0) return -1;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  int64_t sum = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (FILE* f = std::fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r")) {
      long long ns = 0;
      if (std::fscanf(f, "%lld", &ns) == 1) sum += ns;
      std::fclose(f);
    }
  }
  closedir(d);
  return sum;
}

// One round of a typing shape: untimed bytes that set the start, then the
// timed bytes; the cell's picture before and after (0 '#', 1 space).
struct Round {
  std::string pre, timed;
  int before, after;
};

Round TypingRound(const std::string& shape, int i) {
  const int k = i % 2;
  const std::string c = k ? " " : "#";
  if (shape == "char") return {"\033[6;10H", c, 1 - k, k};
  if (shape == "move") return {"", "\033[6;10H" + c, 1 - k, k};
  if (shape == "crmove") return {"", "\r\033[6;10H" + c, 1 - k, k};
  if (shape == "movecr") return {"", "\033[6;10H" + c + "\r", 1 - k, k};
  if (shape == "bs") return {"\033[6;10H#", "\b \b", 0, 1};
  Die("unknown typing shape " + shape);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  Display* d = XOpenDisplay(nullptr);
  if (!d) Die("no display");
  const int fd = OpenLink(o);
  unsigned long window = o.window;
  for (int i = 0; !window && i < 300; ++i) {
    if (FILE* f = std::fopen(o.windowFile.c_str(), "r")) {
      if (std::fscanf(f, "%lu", &window) != 1) window = 0;
      std::fclose(f);
    }
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!window) Die("no window id in " + o.windowFile);
  int w = o.w, h = o.h;
  if (o.grid) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, Window(window), &a)) Die("cannot read the window's size");
    w = (a.width - o.w) / 80;
    h = (a.height - o.h) / 24;
    if (w <= 0 || h <= 0) Die("the window is too small for the grid");
  }
  const bool typing = !o.typing.empty();
  if (typing) TypingRound(o.typing, 0);  // a wrong shape before anything is sent
  // Typing: the cell of row 6, column 10.
  const Cell cell{d, Window(window), o.x + (typing ? 9 * w : 0), o.y + (typing ? 5 * h : 0), w, h};
  // Clear, cursor off (its blink would change the cell), home.
  Send(fd, "\033[2J\033[?25l\033[H");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::string shown[2] = {typing ? "\033[6;10H#" : "\rX", typing ? "\033[6;10H " : "\r "};
  uint64_t want[2];
  for (int k = 0; k < 2; ++k) {
    Send(fd, shown[k]);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    want[k] = cell.Hash();
  }
  if (want[0] == want[1]) Die("the cell looks the same with and without the character: wrong rectangle?");
  if (!o.flood.empty()) {
    const std::string data = ReadAll(o.flood) + "\033[0m\033[H\033[?25lX";
    const auto t0 = Clock::now();
    std::thread writer([&] { Send(fd, data); });
    bool seen = false;
    while (Clock::now() - t0 < std::chrono::seconds(o.limit)) {
      if (cell.Hash() == want[0]) {
        seen = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!seen) {
      std::printf("the last screen did not show within %d s\n", o.limit);
      std::fflush(stdout);
      std::_Exit(4);  // the writer may still be blocked on a terminal that stopped reading
    }
    writer.join();
    std::printf("%.1f MB in %.2f s: %.1f MB/s\n", double(data.size()) / 1e6, s, double(data.size()) / 1e6 / s);
    // The terminal is left as it is, for a look at its screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return 0;
  }
  // Random gaps, so that no round keeps step with a timer of the terminal.
  std::mt19937 rng(14);
  std::uniform_int_distribution<int> gapUs(o.gapMin * 1000, o.gapMax * 1000);
  std::vector<double> ms;
  int missed = 0;
  long pid = 0;
  if (!o.pidFile.empty())
    if (FILE* f = std::fopen(o.pidFile.c_str(), "r")) {
      if (std::fscanf(f, "%ld", &pid) != 1) pid = 0;
      std::fclose(f);
    }
  // The terminal's idle rate, to take out of the rounds' CPU time: what is
  // left is what the echoes cost. A terminal with a clock of its own idles
  // at a rate that drifts over a run, so the rounds go in ten blocks, each
  // between two idle spans of 0.6 s, and only the rounds' own time counts
  // as theirs.
  constexpr int Blocks = 10;
  int64_t idleNs = 0, roundNs = 0;
  double idleS = 0, roundS = 0;
  const auto idle = [&] {
    const int64_t c0 = CpuNs(pid);
    const auto i0 = Clock::now();
    if (c0 < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    idleNs += CpuNs(pid) - c0;
    idleS += std::chrono::duration<double>(Clock::now() - i0).count();
  };
  int64_t cpu0 = -1;
  auto r0 = Clock::now();
  const auto blockEnd = [&] {
    const int64_t c = CpuNs(pid);
    if (cpu0 >= 0 && c >= 0) roundNs += c - cpu0;
    roundS += std::chrono::duration<double>(Clock::now() - r0).count();
  };
  for (int i = 0; i < o.rounds; ++i) {
    if (i * Blocks / o.rounds != (i - 1) * Blocks / o.rounds || i == 0) {
      if (i > 0) blockEnd();
      idle();
      cpu0 = CpuNs(pid);
      r0 = Clock::now();
    }
    const Round r = typing ? TypingRound(o.typing, i) : Round{"", shown[i % 2], 1 - i % 2, i % 2};
    const int k = r.after;
    if (!r.pre.empty()) {
      Send(fd, r.pre);
      // The start must show before the pause, or the round would time the
      // pre-bytes' picture.
      const auto p0 = Clock::now();
      while (cell.Hash() != want[r.before] && Clock::now() - p0 < std::chrono::seconds(1)) {}
    }
    std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
    const auto t0 = Clock::now();
    Send(fd, r.timed);
    bool seen = false;
    while (Clock::now() - t0 < std::chrono::seconds(1)) {
      if (cell.Hash() == want[k]) {
        seen = true;
        break;
      }
    }
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (seen) ms.push_back(took);
    else {
      ++missed;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the cell settle
    }
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  blockEnd();
  const bool cpu = cpu0 >= 0;
  if (cpu) idle();
  const double idleNsPerS = idleS > 0 ? double(idleNs) / idleS : 0;
  std::printf("rounds %zu  median %.2f ms  p90 %.2f ms  max %.2f ms  missed %d", ms.size(), at(0.5), at(0.9),
              ms.empty() ? 0.0 : ms.back(), missed);
  if (cpu) {
    std::printf("  cpu %.1f us/round (%.1f less idle %.1f us/s)",
                (double(roundNs) - idleNsPerS * roundS) / 1e3 / o.rounds, double(roundNs) / 1e3 / o.rounds,
                idleNsPerS / 1e3);
  }
  std::printf("\n");
  close(fd);
  XCloseDisplay(d);
  return missed == 0 ? 0 : 3;
}

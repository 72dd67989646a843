// Saves the hook tables, the window's, the links' and the pixels', and puts them back
// when it goes. TestMain holds one around every test, so a test installs
// what it needs and never restores a hook itself.
#pragma once
#include "app/Window.h"
#include "link/LinkState.h"
#include "screen/PixelHooks.h"

struct HookGuard {
  HookGuard() = default;
  HookGuard(const HookGuard&) = delete;
  HookGuard& operator=(const HookGuard&) = delete;
  ~HookGuard() {
    Window = window;
    Links = links;
    Pixels = pixels;
  }
  const WindowHooks window = Window;
  const LinkHooks links = Links;
  const PixelHooks pixels = Pixels;
};

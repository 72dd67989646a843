// Hot keys: the Alt and Ctrl combinations acted on at key release.
#pragma once

void ResetHotKeys();

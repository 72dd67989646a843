/*
 * Holds the one hook table; its entries start out unset.
 */
#include "app/Window.h"

WindowHooks Window;

void SetWindowHooks(const WindowHooks& hooks) { Window = hooks; }

/*
 * Defines the single hook table shared program-wide.
 */
#include "app/Window.h"

// Constant-initialised to nulls, so it is readable before main().
WindowHooks Window;

#pragma once
// Everything a *_lua.cpp file needs to expose native code to scripts: the runtime, references,
// stack conversions, typed function handles and class binding.
#include "platform/lua/class.h"
#include "platform/lua/function.h"
#include "platform/lua/ref.h"
#include "platform/lua/runtime.h"
#include "platform/lua/stack.h"

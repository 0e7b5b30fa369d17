#pragma once
// Marks the one C entry of a loadable module as exported (see platform::open_library);
// everything else in a module stays private to it.
#ifdef _WIN32
#define KIVOTOS_MODULE_ENTRY extern "C" __declspec(dllexport)
#else
#define KIVOTOS_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
#endif

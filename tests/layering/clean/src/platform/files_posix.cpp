#include <unistd.h>
#include <sys/stat.h>

#include "platform/platform.hpp"

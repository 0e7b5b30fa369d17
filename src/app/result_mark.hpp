#pragma once
// The client list's mark of a client's last result: a coloured disc whose sign also
// tells the result apart (a tick, an exclamation mark, a cross), so that it reads
// without colour too.
#include <QIcon>

#include "app/last_run_text.hpp"

namespace kivotos::app {

QIcon result_icon(Tone tone);
// A transparent icon of the same size, so that rows without a mark keep their names
// in line with the others.
QIcon no_result_icon();

}  // namespace kivotos::app

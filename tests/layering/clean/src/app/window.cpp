#include <QWidget>
#include <QtCore/QString>

#include "office/registry.hpp"
#include "period_download/period_worker.hpp"

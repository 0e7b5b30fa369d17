#include "download_invoices/client_sync.hpp"

// The process's one module object.
#include "KxApp.h"

CAppModule _Module;

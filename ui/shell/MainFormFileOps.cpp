#include "ui/shell/MainForm.h"

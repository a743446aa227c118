// Placeholder usage sheet.
#include "driver/usage.h"

void ShowUsageSheet() {}
void PrintOptionSyntax(int) {}

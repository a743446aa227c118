// The usage sheet and the one-option syntax line.
#pragma once

void ShowUsageSheet();
void PrintOptionSyntax(int index);

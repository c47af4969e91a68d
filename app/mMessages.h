// The program's message table: texts 101 to 152. "@@" stands for a line break
// and "##" for a value filled in order; both are left as they are here, filling
// is the error service's work.
#pragma once

#include <QString>

namespace qbx {

constexpr int FirstMessage = 101;
constexpr int LastMessage = 152;

bool HasMessage(int lResID);
// The unfilled text; "" for a number outside the table.
QString MessageTableText(int lResID);

} // namespace qbx

// How hard a new password is to guess, estimated with zxcvbn (the entropy of
// its easiest reading: dictionary words, names, keyboard runs, dates,
// repeats), as a grade from 0 "sehr schwach" to 4 "sehr stark". Only new
// passwords are graded; no password is refused for its grade.
#pragma once

#include <QString>
#include <QStringList>

namespace qbx {

struct cuPasswordStrength
{
    int lScore = 0;   // 0 to 4
    double rBits = 0; // zxcvbn's estimate, in bits
};

// vUserWords: words that make a password particularly easy to guess here
// (the data file's name); the program's name, a few German words for a
// password and a list of common German words and first names are always
// added. The password's UTF-8 copy is wiped.
cuPasswordStrength EstimatePasswordStrength(const QString& sPW, const QStringList& vUserWords = {});
// How many words the German list holds (0 when it could not be read).
int GermanWordCount();
// "sehr schwach", "schwach", "mittel", "stark", "sehr stark".
QString PasswordStrengthWord(int lScore);
// Grades 0 and 1 make the dialog ask whether to keep the password.
inline bool IsWeakPassword(int lScore)
{
    return lScore < 2;
}

} // namespace qbx

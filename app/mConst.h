// Fixed values of the application.
#pragma once

#include <QString>

namespace qbx {

inline const QString AppTitle = QStringLiteral("Quillbox!");
inline const QString ProjectName = QStringLiteral("Quillbox");
inline const QString ProgramFileName = QStringLiteral("quillbox");
inline const QString DataFileExt = QStringLiteral("qbx");
inline const QString HelpFileName = QStringLiteral("quillbox.html");
inline const QString RegAppKey = QStringLiteral("Software\\Tessmark\\Quillbox\\2.0");
inline const QString FormPosSubKey = QStringLiteral("WindowPositions");
inline const QString RecentSubKey = QStringLiteral("RecentFiles");
inline const QString MutexSuffix = QStringLiteral("_MUTEX");

// The maker's addresses; shown by the failure window and the information window.
inline const QString SupportEMail = QStringLiteral("support@tessmark.de");
inline const QString WebAddress = QStringLiteral("www.tessmark.de");
inline const QString WebPage = QStringLiteral("https://www.tessmark.de/");

} // namespace qbx

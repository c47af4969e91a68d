// The data file class's own messages (1152 to 1168) and a plain error service
// that knows them, for a data file or an entry collection that lives without
// the framework (a tool that only parses text, a test of the collection).
#pragma once

#include "tmfw/Framework.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace qbx {

// Raised by the document when the data file on disk is no longer the one it
// read or last wrote (a sync tool, another machine), and when another writer
// holds the data file's lock. Callers may ask the user and save again with
// the overwrite flag.
inline constexpr int ErrDataFileReplaced = 1167;
inline constexpr int ErrDataFileLocked = 1168;

// What the window and quillbox-cli say after a save that kept, as the
// conflict copy sCopy, a version another program put in the place of the
// data file sDataFile while the save wrote; each adds how to merge it.
QString SetAsideText(const QString& sDataFile, const QString& sCopy);

// In the order they are registered.
const QList<QPair<int, QString>>& DataFileMessages();

// Registers the messages in an error service.
void AddDataFileMessages(tmfw::IErrorService& errors);

// Raises through the service and never returns: the error is prepared
// deferred and thrown by its pending error, as fwErrRaise does.
[[noreturn]] void DataFileRaise(tmfw::IErrorService& errors, int lNumber, const QString& sSource,
                                const QString& sProcedure, const QStringList& vPars = {});

// An error service without the framework: raises and fills messages like the
// framework's, shows nothing (ShowMessage answers Cancel, ShowError is silent).
std::unique_ptr<tmfw::IErrorService> NewPlainErrorService();
// One such service with the data file messages, shared by everything that was
// given no service of its own.
tmfw::IErrorService& PlainDataFileErrors();

} // namespace qbx

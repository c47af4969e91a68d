// Factories of the framework's services; one source file each.
#pragma once

#include "tmfw/Framework.h"

namespace tmfw {

// Declares how callers obtain the framework's services without seeing the classes behind them.
// Each function hands over a new object through a unique_ptr, so the caller owns it and knows just
// its interface. The forward declaration is enough here, since FrameworkApp is passed by reference
// alone.
class FrameworkApp;

std::unique_ptr<IErrorService> NewErrorService(FrameworkApp& app);
std::unique_ptr<IStringTools> NewStringTools();
std::unique_ptr<IFileDialogs> NewFileDialogs(FrameworkApp& app);
std::unique_ptr<IRegistry> NewRegistry(FrameworkApp& app);
std::unique_ptr<ISpecialFolders> NewSpecialFolders();
std::unique_ptr<IFormPositions> NewFormPositions(FrameworkApp& app);
std::unique_ptr<IRecentFiles> NewRecentFiles(FrameworkApp& app);
std::unique_ptr<IPathCompactor> NewPathCompactor();
std::unique_ptr<ITrayIcon> NewTrayIcon();
std::unique_ptr<IFontDialog> NewFontDialog(FrameworkApp& app);
std::unique_ptr<IFolderListing> NewFolderListing();
std::unique_ptr<IHelp> NewHelp();
std::unique_ptr<IWindowTools> NewWindowTools();
std::unique_ptr<ICommandLineParser> NewCommandLineParser();
std::unique_ptr<IIniFile> NewIniFile();
std::unique_ptr<IFileOperation> NewFileOperation();

} // namespace tmfw

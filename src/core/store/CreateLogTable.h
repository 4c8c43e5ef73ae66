#pragma once

#include <QString>

// `dmmlink --create-log-table PATH`: writes an empty log table file and
// returns the exit status. An existing file is never touched (status 1).
int createLogTableCommand(const QString &path);

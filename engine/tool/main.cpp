/*
 * Hands the command line, without the program's own name, to runTool and exits with its result.
 */
#include "Commands.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return steward::engine::runTool(arguments);
}

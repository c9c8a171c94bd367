// tonemak: the window program. Everything happens in the window's event handlers; closing the
// window ends the program.

#include <QApplication>

#include "window/form1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    tonemak::Form1 form;
    form.show();
    return QApplication::exec();
}

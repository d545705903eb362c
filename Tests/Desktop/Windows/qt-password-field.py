#!/usr/bin/python3
# A Qt password field for the end-to-end tests (PyQt5): a QLineEdit in password mode, which Qt
# shows on the accessibility bus with the "password text" role once the bus says an assistive
# technology is on. Its text goes to the --out file after every change (written aside, then
# renamed); the file first appears, empty, once the field has the focus.
#
#   qt-password-field.py --out FILE
import os
import sys

from PyQt5.QtCore import QTimer
from PyQt5.QtWidgets import QApplication, QLineEdit


def save(path, text):
    with open(path + ".part", "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(path + ".part", path)


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "--out":
        print("usage: qt-password-field.py --out FILE", file=sys.stderr)
        return 2
    path = sys.argv[2]
    app = QApplication(sys.argv[:1])
    field = QLineEdit()
    field.setEchoMode(QLineEdit.Password)
    field.setWindowTitle("Velloquin Qt password field")
    field.textChanged.connect(lambda text: save(path, text))
    field.show()
    field.activateWindow()

    def ready():
        if field.hasFocus() and field.isActiveWindow():
            save(path, field.text())
        else:
            QTimer.singleShot(20, ready)

    QTimer.singleShot(20, ready)
    return app.exec_()


sys.exit(main())

// Which icon the windows get: the icon theme's installed "quillbox" where the
// theme has one (so the desktop learns its name), the built-in one where it has
// none.
#include "TestEnv.h"

#include "mAppIcon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

class tst_AppIcon : public QObject
{
    Q_OBJECT

private slots:
    void windowIcon_data();
    void windowIcon();
};

void tst_AppIcon::windowIcon_data()
{
    QTest::addColumn<bool>("fInstalled");
    QTest::newRow("theme has the icon") << true;
    QTest::newRow("theme lacks the icon") << false;
}

// A private hicolor theme, with or without a quillbox icon in a colour the
// built-in icon never has, tells the two apart.
void tst_AppIcon::windowIcon()
{
    QFETCH(bool, fInstalled);
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    const QDir root(themes.path());
    QVERIFY(root.mkpath(QStringLiteral("hicolor/48x48/apps")));
    QFile index(root.filePath(QStringLiteral("hicolor/index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                "[48x48/apps]\nSize=48\nContext=Applications\nType=Fixed\n");
    index.close();
    const QColor themed(255, 0, 255);
    if (fInstalled) {
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(themed);
        QVERIFY(picture.save(root.filePath(QStringLiteral("hicolor/48x48/apps/quillbox.png"))));
    }
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));

    SetAppIcon();
    const QIcon icon = QApplication::windowIcon();
    QCOMPARE(icon.name(), fInstalled ? AppIconName : QString());
    const QImage shown = icon.pixmap(48).toImage();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.pixelColor(24, 24) == themed, fInstalled);
    if (!fInstalled)
        QCOMPARE(icon.availableSizes(), AppIcon().availableSizes());
    QWidget window;
    QCOMPARE(window.windowIcon().name(), icon.name());
}

QBX_TEST_MAIN(tst_AppIcon)
#include "tst_appicon.moc"

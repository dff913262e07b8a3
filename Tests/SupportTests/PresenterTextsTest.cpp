// Every fixed text of every screen, read the way its view reads it.
//
// The presenters are found by walking the metatypes the app's QML modules
// register: every type registered with QML_ELEMENT that has a `texts`
// property is made from QML (`import Steward`), and each field of its texts
// value is read there as `texts.<field>`. A new presenter is covered by being
// registered; a texts value QML cannot read, a field that does not resolve or
// an empty text fails here.
#include <QGuiApplication>
#include <QJSValue>
#include <QMetaClassInfo>
#include <QMetaProperty>
#include <QMetaType>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A registered type that has fixed texts, by the name QML knows it by.
struct TextsType {
    QString name;
    const QMetaObject* type;
};

// The QML name of a class registered with QML_ELEMENT or QML_NAMED_ELEMENT;
// empty for any other class.
QString qmlName(const QMetaObject& type) {
    const int info = type.indexOfClassInfo("QML.Element");
    if (info < 0) {
        return {};
    }
    const QString name = QString::fromUtf8(type.classInfo(info).value());
    if (name != QLatin1String("auto")) {
        return name;
    }
    const QString cls = QString::fromUtf8(type.className());
    return cls.mid(cls.lastIndexOf(QLatin1Char(':')) + 1);
}

// Asking for a number no type holds logs a warning; the walk below may ask on
// purpose, where a type was registered and then removed again.
QtMessageHandler passOn = nullptr;
void quietAboutFreeNumbers(QtMsgType kind, const QMessageLogContext& where, const QString& text) {
    if (!text.startsWith(QLatin1String("Trying to construct an instance of an invalid type"))) {
        passOn(kind, where, text);
    }
}

// The newest metatype number: registered when first asked for.
struct WalkEnd {};

// Every object type known to the metatype system (the QML modules register
// theirs once an engine imports them) that QML can name and that carries a
// `texts` property.
std::vector<TextsType> typesWithTexts() {
    std::vector<TextsType> found;
    passOn = qInstallMessageHandler(quietAboutFreeNumbers);
    // Types are numbered from User up in the order they are registered.
    const int end = QMetaType::fromType<WalkEnd>().id();
    for (int id = QMetaType::User; id < end; ++id) {
        const QMetaType metaType(id);
        const QMetaObject* type = metaType.isValid() ? metaType.metaObject() : nullptr;
        if (!(metaType.flags() & QMetaType::PointerToQObject) || !type ||
            type->indexOfProperty("texts") < 0) {
            continue;
        }
        const QString name = qmlName(*type);
        const bool seen = std::any_of(found.begin(), found.end(),
                                      [&](const TextsType& t) { return t.type == type; });
        if (!name.isEmpty() && !seen) {
            found.push_back({name, type});
        }
    }
    qInstallMessageHandler(passOn);
    return found;
}

// What is wrong with the texts of the type QML knows as `name` under
// `import <module>`, one line per fault; nothing when every field resolves
// from QML to a text that is not empty.
QStringList textsFaults(QQmlEngine& engine, const QString& module, const QString& name) {
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import %1\n%2 {}\n").arg(module, name).toUtf8(),
                      QUrl(QStringLiteral("qrc:/PresenterTexts.qml")));
    std::unique_ptr<QObject> presenter(component.create());
    if (!presenter) {
        return {QStringLiteral("cannot be made from QML: ") + component.errorString()};
    }
    const QMetaObject* texts = presenter->metaObject()
                                   ->property(presenter->metaObject()->indexOfProperty("texts"))
                                   .metaType()
                                   .metaObject();
    if (!texts || texts->propertyCount() == 0) {
        return {QStringLiteral("its texts value has no fields")};
    }
    QStringList faults;
    for (int i = 0; i < texts->propertyCount(); ++i) {
        const QString field = QString::fromUtf8(texts->property(i).name());
        QQmlExpression read(qmlContext(presenter.get()), presenter.get(),
                            QStringLiteral("texts.") + field);
        QVariant value = read.evaluate();
        if (value.metaType() == QMetaType::fromType<QJSValue>()) {
            value = value.value<QJSValue>().toVariant();
        }
        if (read.hasError()) {
            faults << field + QStringLiteral(": ") + read.error().toString();
        } else if (!value.isValid() || value.isNull()) {
            faults << field + QStringLiteral(": does not resolve");
        } else if (value.metaType().id() == QMetaType::QStringList ||
                   value.metaType().id() == QMetaType::QVariantList) {
            const QStringList items = value.toStringList();
            if (items.isEmpty()) {
                faults << field + QStringLiteral(": an empty list");
            }
            for (qsizetype j = 0; j < items.size(); ++j) {
                if (items[j].isEmpty()) {
                    faults << field + QStringLiteral("[%1]: empty").arg(j);
                }
            }
        } else if (value.toString().isEmpty()) {
            faults << field + QStringLiteral(": empty");
        }
    }
    return faults;
}

class PresenterTexts : public ::testing::Test {
protected:
    PresenterTexts() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Importing the modules registers their types.
        QQmlComponent imports(&engine);
        imports.setData("import Steward\nimport QtQml\nQtObject {}\n", QUrl());
        std::unique_ptr<QObject> object(imports.create());
        EXPECT_TRUE(object) << imports.errorString().toStdString();
    }

    QQmlEngine engine;
};

TEST_F(PresenterTexts, EveryFieldOfEveryRegisteredPresenterResolvesFromQmlAndIsNotEmpty) {
    const std::vector<TextsType> types = typesWithTexts();
    QStringList names;
    for (const TextsType& type : types) {
        names << type.name;
        SCOPED_TRACE(type.name.toStdString());
        const QStringList faults = textsFaults(engine, QStringLiteral("Steward"), type.name);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
    // The walk reaches the presenters at all.
    for (const char* known : {"PairDeviceSheetPresenter", "HomePresenter"}) {
        EXPECT_TRUE(names.contains(QLatin1String(known)))
            << known << " not among " << names.join(QLatin1String(", ")).toStdString();
    }
}

// A presenter whose texts have the faults the walk must catch.
struct FaultyTexts {
    Q_GADGET
    Q_PROPERTY(QString heading MEMBER heading CONSTANT)
    Q_PROPERTY(QString blank MEMBER blank CONSTANT)
    Q_PROPERTY(QStringList choices MEMBER choices CONSTANT)

public:
    QString heading = QStringLiteral("Heading");
    QString blank;
    QStringList choices{QStringLiteral("One"), QString()};
};

class FaultyPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(FaultyTexts texts READ texts CONSTANT)

public:
    using QObject::QObject;
    static FaultyTexts texts() { return {}; }
};

TEST_F(PresenterTexts, AnEmptyTextOrListEntryIsAFault) {
    qmlRegisterType<FaultyPresenter>("StewardTextsFixture", 1, 0, "FaultyPresenter");
    EXPECT_EQ(textsFaults(engine, QStringLiteral("StewardTextsFixture"),
                          QStringLiteral("FaultyPresenter"))
                  .join(QLatin1String("; "))
                  .toStdString(),
              "blank: empty; choices[1]: empty");
}

TEST_F(PresenterTexts, ATypeQmlCannotMakeIsAFault) {
    const QStringList faults =
        textsFaults(engine, QStringLiteral("Steward"), QStringLiteral("NoSuchPresenter"));
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults.first().startsWith("cannot be made from QML"))
        << faults.first().toStdString();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and runtime files stay in a folder of this run's own.
    QTemporaryDir home;
    if (home.isValid()) {
        qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    }
    QCoreApplication::setOrganizationName(QStringLiteral("StewardTests"));
    QCoreApplication::setApplicationName(QStringLiteral("PresenterTextsTests"));
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "PresenterTextsTest.moc"

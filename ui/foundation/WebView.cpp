#include "ui/foundation/WebView.h"
#include "core/settings/ActionLog.h"
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>
#include <unistd.h>

// Qt Gui's own: the context every GL context of the process shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* Context);

namespace {

// The engine shares its GL resources with Qt's global share context, which
// Qt makes at start only when asked before the application exists, and
// which costs every start a GL context (and its driver): it is made here,
// before the engine is loaded. Where GL cannot start (offscreen, no driver)
// it stays invalid and the engine draws without the GPU.
void MakeShareContext() {
    if (QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

// The module's one entry: a view, or null with the reason.
using TCreateWebView = TWebView* (*)(QWidget* Parent, QString* Error);

struct TWebViewEngine {
    QString ModuleFile;
    int State = 0; // 0 not tried, 1 loaded, -1 cannot start
    QString Failure;
    TCreateWebView Create = nullptr;
};

TWebViewEngine& Engine() {
    static TWebViewEngine engine;
    return engine;
}

// Chromium ends the whole process when its sandbox is asked to run as
// root; the program never switches the sandbox off itself.
bool SandboxRefused() {
    if (geteuid() != 0) return false;
    if (qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0) return false;
    const QStringList flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(u' ', Qt::SkipEmptyParts);
    return !flags.contains(QStringLiteral("--no-sandbox"));
}

void Fail(const QString& Why) {
    TWebViewEngine& e = Engine();
    e.State = -1;
    e.Failure = Why;
    AddLog(QStringLiteral("Web view: the browser engine is not used, HTML shows in the built-in view (") + Why +
           QStringLiteral(")"));
}

bool LoadEngine() {
    TWebViewEngine& e = Engine();
    if (e.State != 0) return e.State > 0;
    if (SandboxRefused()) {
        Fail(QStringLiteral("its sandbox does not run for the root user"));
        return false;
    }
    QString file = e.ModuleFile;
    if (file.isEmpty())
        file = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libvexa_webview.so"));
    MakeShareContext();
    QLibrary library(file);
    if (!library.load()) {
        Fail(library.errorString());
        return false;
    }
    e.Create = reinterpret_cast<TCreateWebView>(library.resolve("VexaCreateWebView"));
    if (!e.Create) {
        Fail(library.errorString());
        return false;
    }
    e.State = 1;
    AddLog(QStringLiteral("Web view: browser engine loaded from ") + file);
    return true;
}

} // namespace

TWebView* CreateWebView(QWidget* Parent) {
    if (!LoadEngine()) return nullptr;
    QString error;
    TWebView* view = nullptr;
    try {
        view = Engine().Create(Parent, &error);
    } catch (const std::exception& E) {
        error = QString::fromUtf8(E.what());
    }
    if (!view) {
        Fail(error.isEmpty() ? QStringLiteral("the engine made no view") : error);
        return nullptr;
    }
    view->OnLog = [](const QString& Line) { AddLog(QStringLiteral("Web view: ") + Line); };
    return view;
}

bool WebViewAvailable() {
    return LoadEngine();
}

QString WebViewFailure() {
    return Engine().Failure;
}

void SetWebViewModule(const QString& FileName) {
    Engine().ModuleFile = FileName;
}

/*
 * Runs a video player page in a web view and mirrors its state. load builds the page text and
 * showPage stores it; the view takes it at once or when webView first makes the view. Commands go
 * in as scripts through run and only ask: play state, position and speed follow when the page's
 * JSON messages reach handleMessage. Those reports also give syncClock the base from which tick
 * moves the clock on. A page put into the view has a limited time to send its first typed message,
 * or the load counts as failed.
 */
#include "app/web/YouTubeVideoController.h"

#include <chrono>
#include <cmath>

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStringBuilder>
#include <QThread>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineScript>

#include "app/shell/AppConfig.h"
#include "app/shell/Theme.h"
#include "app/shell/UrlOpener.h"
#include "app/web/WebPageUrl.h"
#include "app/web/YouTubePageMessages.h"
#include "core/JsonCoding.h"
#include "core/NumberText.h"
#include "core/Precondition.h"

namespace harmolade {

namespace {

const QUrl kVideoViewComponent(QStringLiteral("qrc:/Harmolade/Web/YouTubeVideoView.qml"));
constexpr std::chrono::milliseconds kTickInterval{16};  // 60 Hz
constexpr qsizetype kKeptScripts = 200;

// The steady clock does not jump when the system time is set, so the time since a report cannot
// turn negative.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A text as a JSON string literal that is also safe inside an HTML script element and in any script
// context: no "<", ">" or "&" (no "</script>" or "<!--"), and no U+2028 or U+2029 (line ends in
// older script engines).
QString scriptString(const QString& text) {
    QString literal = QString::fromStdString(json::Json(text.toStdString()).dump());
    literal.replace(u'<', QStringLiteral("\\u003c"));
    literal.replace(u'>', QStringLiteral("\\u003e"));
    literal.replace(u'&', QStringLiteral("\\u0026"));
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}


QString webChannelClient() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("The web channel client is missing from Qt's resources");
    return QString::fromUtf8(file.readAll());
}

}  // namespace

YouTubeVideoController::Setup YouTubeVideoController::Setup::standard(const AppConfig& config, UrlOpener* opener) {
    Setup setup;
    setup.iframeAPI = QUrl(config.youTubeIframeAPI, QUrl::StrictMode);
    const auto& hex = Theme::current().hex;
    // A theme without a "ground" entry leaves the colour unset, and playerPage then uses its black
    // default.
    if (const auto ground = hex.find(QStringLiteral("ground")); ground != hex.end()) setup.groundColour = ground->second;
    setup.opener = opener;
    return setup;
}

YouTubeVideoController::YouTubeVideoController(QObject* parent)
    : YouTubeVideoController(Setup::standard(AppConfig::compiled(), nullptr), parent) {}

YouTubeVideoController::YouTubeVideoController(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), clock_(new PlaybackClock(this)) {
    // From here on now and scheduler are both set, so syncClock, tick and startLoadLimit use them
    // without a check.
    if (!setup_.now) setup_.now = steadySeconds;
    if (!setup_.scheduler) {
        ownScheduler_ = std::make_unique<QtScheduler>();
        setup_.scheduler = ownScheduler_.get();
    }
}

YouTubeVideoController::~YouTubeVideoController() {
    loadLimit_.cancel();
    stopTick();
    // The view is also a QObject child, but children are deleted only after the members, engine_
    // among them, are gone. Deleting it here keeps the engine alive for as long as the view.
    delete view_;
    view_ = nullptr;
}

// ---- the page ----

QString YouTubeVideoController::origin() const {
    // The first non-empty name of three becomes the host: the setup's id, the desktop file name,
    // the fallback. The origin therefore always has a host.
    QString id = setup_.applicationID;
    if (id.isEmpty()) id = QGuiApplication::desktopFileName();
    if (id.isEmpty()) id = QString::fromLatin1(kFallbackApplicationID);
    return QStringLiteral("https://") + id;
}

QString YouTubeVideoController::playerPage(const QString& videoID, const QString& origin) const {
    // Only a hex colour reaches the style sheet.
    QString ground = QStringLiteral("#000");
    if (setup_.groundColour && Theme::color(*setup_.groundColour)) ground = setup_.groundColour->trimmed();
    // A style sheet needs the leading "#", so an accepted "101418" goes in as "#101418".
    if (!ground.startsWith(u'#')) ground.prepend(u'#');
    // The address lands inside a quoted src attribute, so a quote or an ampersand in it has to be
    // written as an HTML entity.
    const QString api = setup_.iframeAPI.toString(QUrl::FullyEncoded).toHtmlEscaped();

    // The page's own script stands before the interface's script, because the latter calls
    // onYouTubeIframeAPIReady once loaded and its onerror calls post. Messages posted before the
    // web channel connects collect in waiting and are then sent in their order. The type names and
    // fields posted here must match those handleMessage reads, and the functions seek, pause and
    // setRate are called by name from the methods below.
    return QStringLiteral(R"HTML(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
html, body { margin: 0; height: 100%; background: )HTML") %
           ground % QStringLiteral(R"HTML(; }
#player { position: absolute; inset: 0; }
</style>
</head>
<body>
<div id="player"></div>
<script>
var player;
var videoID = )HTML") %
           scriptString(videoID) % QStringLiteral(";\nvar pageOrigin = ") % scriptString(origin) %
           QStringLiteral(R"HTML(;
var youtube = null;
var waiting = [];
function post(m) {
  var text = JSON.stringify(m);
  if (youtube) youtube.post(text); else waiting.push(text);
}
if (typeof QWebChannel === "function" && window.qt && qt.webChannelTransport) {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    youtube = channel.objects.youtube;
    waiting.splice(0).forEach(function (text) { youtube.post(text); });
  });
}
function onYouTubeIframeAPIReady() {
  player = new YT.Player("player", {
    width: "100%",
    height: "100%",
    videoId: videoID,
    playerVars: { playsinline: 1, rel: 0, origin: pageOrigin },
    events: {
      onReady: function (e) {
        post({ type: "rates", rates: e.target.getAvailablePlaybackRates(), duration: e.target.getDuration() });
      },
      onStateChange: function (e) {
        post({ type: "state", state: e.data, time: e.target.getCurrentTime(),
               rates: e.target.getAvailablePlaybackRates(), duration: e.target.getDuration() });
      },
      onPlaybackRateChange: function (e) { post({ type: "rate", rate: e.data }); },
      onError: function (e) { post({ type: "error", code: e.data }); }
    }
  });
  setInterval(function () {
    if (player && player.getCurrentTime)
      post({ type: "time", time: player.getCurrentTime(),
             playing: !!(player.getPlayerState && player.getPlayerState() === 1) });
  }, 100);
}
function seek(t) { if (player && player.seekTo) player.seekTo(t, true); }
function pause() { if (player && player.pauseVideo) player.pauseVideo(); }
function setRate(r) { if (player && player.setPlaybackRate) player.setPlaybackRate(r); }
</script>
<script src=")HTML") %
           api % QStringLiteral(R"HTML(" onerror="post({ type: 'interfaceFailed' })"></script>
</body>
</html>
)HTML");
}

QQuickItem* YouTubeVideoController::webView() {
    if (!view_) makeView();
    return view_;
}

void YouTubeVideoController::makeView() {
    engine_ = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine_.get(), kVideoViewComponent);
    view_ = qobject_cast<QQuickItem*>(component.create());
    if (!view_) qFatal("The video player's web view cannot be made: %s", qPrintable(component.errorString()));
    view_->setParent(this);

    auto* channel = qobject_cast<QWebChannel*>(view_->property("webChannel").value<QObject*>());
    if (!channel) qFatal("The video player's web view has no web channel");
    // Registered before a page goes in, since the page looks up "youtube" as soon as its channel
    // connects. The object is the view's child and is deleted with it.
    channel->registerObject(QStringLiteral("youtube"), new YouTubePageMessages(this, view_));

    // The channel's client, in the page's own world before its scripts run, so the page can post.
    QWebEngineScript client;
    client.setName(QStringLiteral("qwebchannel"));
    client.setSourceCode(webChannelClient());
    client.setInjectionPoint(QWebEngineScript::DocumentCreation);
    client.setWorldId(QWebEngineScript::MainWorld);
    // The embedded player sits in a frame of its own, which gets no channel client.
    client.setRunsOnSubFrames(false);
    if (QObject* scripts = view_->property("userScripts").value<QObject*>())
        QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, client));

    // The view is known here only as a QQuickItem, so its signals are connected by name at run
    // time. Renaming one of these signals or slots, or changing its parameters, breaks the
    // connection without a compile error.
    connect(view_, SIGNAL(navigationRequested(QWebEngineNavigationRequest*)), this,
            SLOT(decideNavigation(QWebEngineNavigationRequest*)));
    connect(view_, SIGNAL(newWindowAsked(QUrl)), this, SLOT(newWindowAsked(QUrl)));
    // Comes last, so that the channel, its client and the navigation handling are in place before
    // anything loads. It shows whatever page was stored before the view existed.
    putPageIntoView();
}

void YouTubeVideoController::showPage(QString text, QUrl base) {
    // The text is kept even when a view takes it at once, because isOwnPage compares the engine's
    // data: address with it.
    pageText_ = std::move(text);
    pageBaseURL_ = std::move(base);
    ++pageLoads_;
    if (view_) putPageIntoView();
}

void YouTubeVideoController::putPageIntoView() {
    QMetaObject::invokeMethod(view_, "showPage", Q_ARG(QVariant, pageText_), Q_ARG(QVariant, pageBaseURL_));
    startLoadLimit();
}

void YouTubeVideoController::startLoadLimit() {
    // A limit left from the page before would otherwise report a failure against the new one.
    loadLimit_.cancel();
    if (pageText_.isEmpty()) return;  // a blank page has nothing to load
    // Running out does not stop the page: a "rates" message that arrives later takes this error
    // away again.
    loadLimit_ = setup_.scheduler->singleShot(setup_.loadLimit, this, [this] {
        pageReportedError(QString::fromLatin1(kLoadFailed));
    });
}

void YouTubeVideoController::pageAnswered() { loadLimit_.cancel(); }

void YouTubeVideoController::run(const QString& script) {
    // The script is recorded with or without a view, but one that came before the view is not run
    // later. The 201st entry pushes out the oldest.
    scripts_.append(script);
    if (scripts_.size() > kKeptScripts) scripts_.removeFirst();
    if (view_) QMetaObject::invokeMethod(view_, "runPageScript", Q_ARG(QVariant, script));
}

// The player variable stays undefined until the interface has loaded, so a play before that does
// nothing and is not made up for. The page's own functions for pause, seek and speed make the same
// test.
void YouTubeVideoController::play() { run(QStringLiteral("if (player && player.playVideo) player.playVideo();")); }

void YouTubeVideoController::pause() { run(QStringLiteral("pause()")); }

void YouTubeVideoController::seek(double seconds) {
    // The number becomes part of a script's text, so NaN and infinity are stopped here.
    if (!std::isfinite(seconds)) return;
    run(QStringLiteral("seek(") % QString::fromStdString(numberText(seconds)) % QLatin1Char(')'));
}

void YouTubeVideoController::setRate(float rate) {
    if (!std::isfinite(rate)) return;
    run(QStringLiteral("setRate(") % QString::fromStdString(numberText(rate)) % QLatin1Char(')'));
}

void YouTubeVideoController::load(const std::string& videoID) {
    // The id stays set after an error too, so loading the same video again takes an unload first.
    if (videoID_ == videoID) return;
    videoID_ = videoID;
    // The error, speed and speed list belong to the video before, so they are reset before the new
    // page goes in. The position and play state are left until the new page reports its own.
    pageReportedError(std::nullopt);
    setReportedRate(1.0F);
    setRates({1.0F});
    const QString pageOrigin = origin();
    const QUrl base(pageOrigin, QUrl::StrictMode);
    // The page's base address and the origin handed to the player come from the same string, so
    // the two agree.
    showPage(playerPage(QString::fromStdString(videoID), pageOrigin), base.isValid() ? base : QUrl());
}

void YouTubeVideoController::unload() {
    loadLimit_.cancel();
    // With the id forgotten, a later load of the same video builds its page again.
    videoID_.reset();
    stopTick();
    // Has to come before the blank page, while the player that should pause is still in the view.
    pause();
    showPage(QString(), QUrl());
}

// ---- the clock ----

void YouTubeVideoController::syncClock() {
    // The moment and the position are taken over together, as tick adds the time since reportedAt_
    // to currentTime_. Each report thus replaces the estimate with the page's own position.
    reportedAt_ = setup_.now();
    clock_->setTime(currentTime_);
    if (!isPlaying_) {
        stopTick();
        return;
    }
    // A running timer goes on undisturbed; only the base it counts from has moved.
    if (tickTimer_) return;
    tickTimer_ = std::make_unique<QTimer>();
    tickTimer_->setTimerType(Qt::PreciseTimer);
    tickTimer_->setInterval(kTickInterval);
    // The timer reaches the controller only while it exists.
    connect(tickTimer_.get(), &QTimer::timeout, tickTimer_.get(), [controller = QPointer<YouTubeVideoController>(this)] {
        if (controller) controller->tick();
    });
    tickTimer_->start();
}

void YouTubeVideoController::tick() {
    HARMOLADE_PRECONDITION(QThread::currentThread() == thread());  // the clock ticks on the main thread
    // The cap stops the clock from running away when reports stall. From position 30 at speed 2, a
    // tick after 0.1 s gives 30.2, while one after a whole second counts 0.25 s and gives 30.5.
    const double elapsed = std::min(setup_.now() - reportedAt_, kMaxExtrapolation);
    clock_->setTime(currentTime_ + static_cast<double>(rate_) * elapsed);
}

void YouTubeVideoController::stopTick() {
    // The timer's existence is what hasTickTimer and syncClock go by, so stopping also destroys
    // it.
    if (!tickTimer_) return;
    tickTimer_->stop();
    tickTimer_.reset();
}

// ---- the page's messages ----

void YouTubeVideoController::handleMessage(const QString& text) {
    json::Json body;
    try {
        body = json::parse(text.toStdString());
    } catch (const json::JsonDecodeError&) {
        return;
    }
    if (!body.is_object()) return;
    const auto type = body.find("type");
    if (type == body.end() || !type->is_string()) return;
    const std::string& kind = type->get_ref<const std::string&>();
    // Reached by any object with a text type, even a type not handled below or an error. Malformed
    // text has returned already and leaves the load limit running.
    pageAnswered();

    // A missing field or one that is not a number gives nothing, and the callers for time and
    // duration then keep what they had.
    auto number = [&body](const char* key) -> std::optional<double> {
        const auto found = body.find(key);
        if (found == body.end() || !found->is_number()) return std::nullopt;
        return found->get<double>();
    };
    auto ratesAndDuration = [&] {
        if (const auto list = body.find("rates"); list != body.end() && list->is_array()) {
            // Entries that are not numbers are skipped, which makes the sizes differ and drops the
            // whole list: [0.5, "x", 2] yields two speeds out of three. An empty list passes the
            // size test but is refused by pageReportedRates.
            std::vector<float> rates;
            for (const auto& entry : *list)
                if (entry.is_number()) rates.push_back(entry.get<float>());
            // An empty or malformed list leaves the speeds as they were.
            if (rates.size() == list->size()) pageReportedRates(std::move(rates));
        }
        if (const auto duration = number("duration")) pageReportedDuration(*duration);
    };

    if (kind == "time") {
        // Stored before the play state changes, so that onPlayingChanged already finds the new
        // position.
        if (const auto time = number("time")) currentTime_ = *time;
        const auto playing = body.find("playing");
        // A missing or malformed "playing" counts as not playing. This must precede syncClock,
        // which starts or stops the tick by isPlaying_.
        setPlaying(playing != body.end() && playing->is_boolean() && playing->get<bool>());
        if (isPlaying_ && onTime) onTime(currentTime_);
        syncClock();
    } else if (kind == "state") {
        // The state number is not read; the play state comes with the "time" messages. Unlike
        // those, this one calls onTime while paused as well.
        if (const auto time = number("time")) currentTime_ = *time;
        if (onTime) onTime(currentTime_);
        syncClock();
        ratesAndDuration();
    } else if (kind == "rates") {
        // The player is ready: a load that outlasted the limit has come after all.
        if (errorMessage_ == QString::fromLatin1(kLoadFailed)) pageReportedError(std::nullopt);
        ratesAndDuration();
    } else if (kind == "rate") {
        // A report without a usable rate counts as normal speed.
        pageReportedRate(static_cast<float>(number("rate").value_or(1.0)));
    } else if (kind == "interfaceFailed") {
        // The player's interface never came (offline): without it nothing plays.
        pageReportedError(QString::fromLatin1(kLoadFailed));
    } else if (kind == "error") {
        // Codes 101 and 150 mean that the video may not be embedded. Another code, such as 100, or
        // one that is missing or not an integer, gives the general text.
        const auto code = body.find("code");
        const bool notEmbeddable =
            code != body.end() && code->is_number_integer() && (code->get<std::int64_t>() == 101 || code->get<std::int64_t>() == 150);
        pageReportedError(QString::fromLatin1(notEmbeddable ? kNotEmbeddable : kNotPlayable));
    }
}

bool YouTubeVideoController::setPlaying(bool playing) {
    // The page repeats its play state with each time report, so only a change is passed on. The
    // field is set before the signal and the callback, which therefore see the new state.
    if (playing == isPlaying_) return false;
    isPlaying_ = playing;
    emit isPlayingChanged();
    if (onPlayingChanged) onPlayingChanged(playing);
    return true;
}

void YouTubeVideoController::pageReportedTime(double seconds) {
    currentTime_ = seconds;
    if (onTime) onTime(seconds);
    syncClock();
}

void YouTubeVideoController::pageReportedPlaying(bool playing) {
    setPlaying(playing);
    // Runs even when the play state is unchanged, and sets the clock back to currentTime_.
    syncClock();
}

void YouTubeVideoController::pageReportedDuration(double seconds) {
    // The player gives 0 until it knows the video's length, and that must not be passed on as a
    // duration.
    if (std::isfinite(seconds) && seconds > 0 && onDuration) onDuration(seconds);
}

// NaN never equals itself, so it would get past the comparison in setReportedRate each time and
// then spoil the clock's sums.
void YouTubeVideoController::pageReportedRate(float rate) { setReportedRate(std::isfinite(rate) ? rate : 1.0F); }

void YouTubeVideoController::pageReportedRates(std::vector<float> rates) {
    if (rates.empty()) return;
    setRates(std::move(rates));
}

void YouTubeVideoController::pageReportedError(std::optional<QString> message) {
    // A repeated message is not signalled again. An empty optional clears the error, and that is
    // signalled only if there was one.
    if (message == errorMessage_) return;
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

// ---- navigation ----

YouTubeVideoController::Navigation YouTubeVideoController::navigationChoice(const QUrl& url, bool mainFrame) const {
    if (url.isEmpty()) return Navigation::cancel;
    // The embedded player loads in a frame inside the page, so frames must be let through.
    if (!mainFrame) return Navigation::allow;
    if (url.scheme() == u"about" || isOwnPage(url)) return Navigation::allow;
    if (!url.host().isEmpty() && url.host().toLower() == QUrl(origin()).host().toLower()) return Navigation::allow;
    // What is left is a main-frame address that is not the page's own. An https link goes to the
    // opener, while a mailto or file address is dropped.
    return isWebPage(url) ? Navigation::openOutside : Navigation::cancel;
}

bool YouTubeVideoController::isOwnPage(const QUrl& url) const {
    // The engine loads a page text as a data: address holding that text.
    if (url.scheme() != u"data") return false;
    // Such an address has its media type before the first comma and the percent-encoded text after
    // it. One without a comma, or in base64, is not recognised as the page.
    const QByteArray encoded = url.toEncoded();
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0 || encoded.left(comma).contains(";base64")) return false;
    // The escapes are undone on bytes before the UTF-8 is read, because one character can span
    // several of them: é is %C3%A9. The whole text has to match, so another data: address does not
    // pass as the page.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.mid(comma + 1))) == pageText_;
}

void YouTubeVideoController::decideNavigation(QWebEngineNavigationRequest* request) {
    switch (navigationChoice(request->url(), request->isMainFrame())) {
    case Navigation::allow:
        request->accept();
        return;
    case Navigation::cancel:
        request->reject();
        return;
    case Navigation::openOutside:
        // Rejected even though the address is opened elsewhere, so that the player page stays in
        // the view.
        request->reject();
        openOutside(request->url());
        return;
    }
}

void YouTubeVideoController::newWindowAsked(const QUrl& url) {
    // No window is ever opened here: a web page goes to the desktop's browser, anything else nowhere.
    if (isWebPage(url)) openOutside(url);
}

void YouTubeVideoController::openOutside(const QUrl& url) {
    // Without an opener the address is dropped.
    if (setup_.opener) setup_.opener->open(url);
}

// ---- published lists ----

QVariantList YouTubeVideoController::ratesForViews() const {
    QVariantList list;
    for (const float rate : rates_) list.append(rate);
    return list;
}

void YouTubeVideoController::setReportedRate(float rate) {
    if (rate == rate_) return;
    rate_ = rate;
    emit rateChanged();
}

void YouTubeVideoController::setRates(std::vector<float> rates) {
    // State messages can carry the same list again and again, so views are told only when it
    // differs.
    if (rates == rates_) return;
    rates_ = std::move(rates);
    emit ratesChanged();
}

}  // namespace harmolade

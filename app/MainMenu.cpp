#include "MainMenu.h"

#include "Settings.h"
#include "support/Translation.h"

#include <QActionGroup>

// The object names are those the translation table and earlier versions knew the items by.
MainMenu::MainMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("Menu"));
    connect(addItem(this, QStringLiteral("N12"), QStringLiteral("저장폴더 열기")), &QAction::triggered, this,
        &MainMenu::openFolderRequested);
    connect(addItem(this, QStringLiteral("N4"), QStringLiteral("저장폴더 설정")), &QAction::triggered, this,
        &MainMenu::chooseFolderRequested);
    connect(addItem(this, QStringLiteral("N1"), QStringLiteral("단축키 설정")), &QAction::triggered, this,
        &MainMenu::hotKeySettingsRequested);

    addLanguageMenu();
    addNamingMenu();
    addRecordingMenu();
    addSoundMenu();

    m_pointer = addItem(this, QStringLiteral("ChkMouse"), QStringLiteral("마우스 커서 포함"));
    m_editBeforeDelivering = addItem(this, QStringLiteral("ChkEdit"), QStringLiteral("전달 전에 편집"));
    m_autoStart = addItem(this, QStringLiteral("ChkRegStart"), QStringLiteral("부팅시 실행"));
    // After the items that were there before, which people (and scripts driving the menu) know by place.
    m_keepHistory = addItem(this, QStringLiteral("ChkHistory"), QStringLiteral("캡처 기록 보관"));
    m_history = addSubmenu(this, QStringLiteral("MnuHistory"), QStringLiteral("최근 캡처"));
    connect(addItem(this, QStringLiteral("MnuAddUploader"), QStringLiteral("업로드 대상 추가...")),
        &QAction::triggered, this, &MainMenu::addUploaderRequested);
    // A check-mark item has turned its mark over by the time it fires.
    for (auto [item, toggled] : { std::pair { m_recordAudio, &MainMenu::recordAudioToggled },
             std::pair { m_encoderLog, &MainMenu::encoderLogToggled },
             std::pair { m_pointer, &MainMenu::pointerToggled },
             std::pair { m_editBeforeDelivering, &MainMenu::editBeforeDeliveringToggled },
             std::pair { m_keepHistory, &MainMenu::keepHistoryToggled },
             std::pair { m_autoStart, &MainMenu::autoStartToggled } }) {
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, toggled);
    }
    addSeparator()->setObjectName(QStringLiteral("N8"));
    connect(addItem(this, QStringLiteral("N9"), QStringLiteral("만든이 브렌홀트")), &QAction::triggered, this,
        &MainMenu::aboutRequested);
    connect(addItem(this, QStringLiteral("N10"), QStringLiteral("종료하기")), &QAction::triggered, this,
        &MainMenu::quitRequested);
}

void MainMenu::showKeepHistory(bool on)
{
    m_keepHistory->setChecked(on);
}

void MainMenu::showEditBeforeDelivering(bool on)
{
    m_editBeforeDelivering->setChecked(on);
}

void MainMenu::addLanguageMenu()
{
    QMenu* languages = addSubmenu(this, QStringLiteral("N11"), QStringLiteral("언어 설정"));
    m_languages = newGroup();
    const std::pair<const char*, const char16_t*> languageItems[]
        = { { "Ko", u"한국어" }, { "En", u"English" }, { "Ja", u"日本語" }, { "Ru", u"русский" },
              { "It", u"Italiano" }, { "Fr", u"Français" }, { "Zh", u"中文" } };
    for (const auto& [code, caption] : languageItems) {
        addChoice(languages, m_languages, QStringLiteral("ChkLang") + QLatin1String(code),
            QString::fromUtf16(caption), QString::fromLatin1(code).toLower());
    }
    connect(m_languages, &QActionGroup::triggered, this, [this](QAction* item) {
        check(m_languages, item->data());
        emit languageChosen(item->data().toString());
    });
}

void MainMenu::addNamingMenu()
{
    QMenu* naming = addSubmenu(this, QStringLiteral("N2"), QStringLiteral("파일명 설정"));
    m_naming = newGroup();
    const char16_t* captions[] = { u"순차적 #1", u"순차적 #2", u"날짜시간" };
    for (std::size_t i = 0; i < Setting::NamingValues.size(); ++i) {
        const int value = Setting::NamingValues[i];
        addChoice(naming, m_naming, QStringLiteral("ChkAppend%1").arg(value), QString::fromUtf16(captions[i]),
            value);
    }
    connect(m_naming, &QActionGroup::triggered, this, [this](QAction* item) {
        check(m_naming, item->data());
        emit namingChosen(item->data().toInt());
    });
}

void MainMenu::addRecordingMenu()
{
    QMenu* recording = addSubmenu(this, QStringLiteral("N6"), QStringLiteral("녹화 설정"));
    QMenu* limit = addSubmenu(recording, QStringLiteral("N13"), QStringLiteral("최대 녹화시간"));
    m_recordLimit = newGroup();
    const char16_t* captions[] = { u"무제한", u"30분", u"1시간", u"2시간", u"4시간" };
    for (std::size_t i = 0; i < Setting::RecordLimitMinutes.size(); ++i) {
        const int minutes = Setting::RecordLimitMinutes[i];
        addChoice(limit, m_recordLimit, QStringLiteral("ChkRecLimit%1").arg(minutes),
            QString::fromUtf16(captions[i]), minutes);
        // No limit stands apart from the limits.
        if (minutes == 0)
            limit->addSeparator();
    }
    connect(m_recordLimit, &QActionGroup::triggered, this, [this](QAction* item) {
        check(m_recordLimit, item->data());
        emit recordLimitChosen(item->data().toInt());
    });
    m_recordAudio = addItem(recording, QStringLiteral("ChkAudio"), QStringLiteral("사운드 포함"));
    m_encoderLog = addItem(recording, QStringLiteral("ChkLog"), QStringLiteral("로그 기록"));
}

void MainMenu::addSoundMenu()
{
    QMenu* sound = addSubmenu(this, QStringLiteral("N3"), QStringLiteral("캡쳐소리 설정"));
    m_sound = newGroup();
    const char16_t* captions[] = { u"없음", u"캡쳐 전 소리", u"캡쳐 후 소리" };
    for (std::size_t i = 0; i < Setting::SoundValues.size(); ++i) {
        const int value = Setting::SoundValues[i];
        addChoice(
            sound, m_sound, QStringLiteral("ChkSound%1").arg(value), QString::fromUtf16(captions[i]), value);
    }
    connect(m_sound, &QActionGroup::triggered, this, [this](QAction* item) {
        check(m_sound, item->data());
        emit soundChosen(item->data().toInt());
    });
}

QActionGroup* MainMenu::newGroup()
{
    // Check marks rather than radio dots, as the menu has always shown; check() keeps one item ticked.
    auto group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    return group;
}

QAction* MainMenu::addItem(QMenu* menu, const QString& name, const QString& caption)
{
    // No accelerator underlines: an "&" in a caption shows as it is.
    QAction* action = menu->addAction(QString());
    setComponentCaption(action, caption);
    action->setObjectName(name);
    return action;
}

QAction* MainMenu::addChoice(
    QMenu* menu, QActionGroup* group, const QString& name, const QString& caption, const QVariant& value)
{
    QAction* action = addItem(menu, name, caption);
    action->setCheckable(true);
    action->setData(value);
    group->addAction(action);
    return action;
}

QMenu* MainMenu::addSubmenu(QMenu* menu, const QString& name, const QString& caption)
{
    QMenu* sub = menu->addMenu(QString());
    setComponentCaption(sub, caption);
    sub->setObjectName(name);
    sub->menuAction()->setObjectName(name + QStringLiteral("Item"));
    return sub;
}

void MainMenu::check(QActionGroup* group, const QVariant& value)
{
    const QList<QAction*> items = group->actions();
    for (QAction* item : items)
        item->setChecked(item->data() == value);
}

void MainMenu::showLanguage(const QString& code)
{
    check(m_languages, code);
}

void MainMenu::showNaming(int value)
{
    check(m_naming, value);
}

void MainMenu::showSound(int value)
{
    check(m_sound, value);
}

void MainMenu::showRecordLimit(int minutes)
{
    check(m_recordLimit, minutes);
}

void MainMenu::showRecordAudio(bool on)
{
    m_recordAudio->setChecked(on);
}

void MainMenu::showEncoderLog(bool on)
{
    m_encoderLog->setChecked(on);
}

void MainMenu::showPointer(bool on)
{
    m_pointer->setChecked(on);
}

void MainMenu::showAutoStart(bool on)
{
    m_autoStart->setChecked(on);
}

// Applying a received show on a follower without a network: the outputs computer's displays, the
// media index and relinking, the missing list, the log, the operator's rights and hook.
#include "sync/SyncRig.h"

#include "platform/Displays.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {

// Applies shows straight to a follower's SyncService and reads the result from its controller,
// engine, settings and log. Show builds the message, and followerRig gives a follower in one of
// three roles: outputs, backup or operator. Which displays are used, which outputs count as remote
// and whether outputs switch on all depend on that role. The displays are made up: screen()
// derives an id from the name unless one is given, so two displays sharing a name need explicit
// ids to be told apart.
ScreenInfo screen(const QString& name, bool main = false, uint32_t id = 0) {
    ScreenInfo s;
    s.id = id ? id : displayIdForName(name);
    s.name = name;
    s.size = QSize(1920, 1080);
    s.isMain = main;
    return s;
}

// Makes the parent folders as well. A failed ASSERT here leaves only this function, not the test
// that called it.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Two cues and as many outputs as asked for. The outputs vector is a copy kept for its ids:
// changing what is sent means editing file.outputs. With a count of 0 the file has no outputs
// entry of its own.
struct Show {
    ShowFile file;
    std::vector<OutputConfig> outputs;
    Show(int outputCount = 0) {
        file.name = QStringLiteral("Prova");
        file.cues = {Rig::cue("1"), Rig::cue("2")};
        for (int i = 0; i < outputCount; ++i) outputs.emplace_back(QStringLiteral("Uscita %1").arg(i + 1));
        if (outputCount) file.outputs = outputs;
    }
    // The assigned list and outputsOn are always sent, even when empty or false, while standby and
    // rights are left out.
    SyncShow message(std::vector<QUuid> assigned = {}, bool outputsOn = false) const {
        SyncShow s;
        s.file = file.toJson();
        s.outputs = assigned;
        s.outputsOn = outputsOn;
        return s;
    }
};

// Finds an output by id, not by position, and gives null when the engine has none, so callers
// check before reading.
const OutputConfig* engineOutput(SyncRig& r, const QUuid& id) {
    for (const OutputConfig& o : r.controller().engine().outputs())
        if (o.id == id) return &o;
    return nullptr;
}

}  // namespace

TEST(SyncReceivedShow, OutputsComputerPutsItsOutputsOnItsOwnDisplays) {
    auto f = followerRig(SyncRole::outputs);
    // Two identical projectors: one name, two connectors.
    const ScreenInfo main = screen(QStringLiteral("eDP-1"), true), a = screen(QStringLiteral("Proiettore"), false, 11),
                     b = screen(QStringLiteral("Proiettore"), false, 12);
    f->rig.displays.set({main, a, b});
    Show s(4);
    const auto& o = s.outputs;
    // Three of the four outputs are assigned here; the fourth belongs to another computer.
    f->service->applyShow(s.message({o[0].id, o[1].id, o[2].id}, true), true);
    ASSERT_TRUE(f->service->hasShow());

    struct Want {
        std::optional<uint32_t> display;
        bool windowed;
    };
    // Checks only as many outputs as are listed, so a list of one looks at the first output alone.
    auto expect = [&](const std::vector<Want>& want, const char* when) {
        for (size_t i = 0; i < want.size(); ++i) {
            const OutputConfig* e = engineOutput(*f, o[i].id);
            ASSERT_TRUE(e) << when << " output " << i;
            EXPECT_EQ(e->displayID, want[i].display) << when << " output " << i;
            EXPECT_EQ(e->windowed, want[i].windowed) << when << " output " << i;
        }
    };
    // Outputs fill the displays that are not the main one, in order: 11, then 12. None is left for
    // the third, which becomes a window rather than covering the main screen.
    expect({{11, false}, {12, false}, {std::nullopt, true}}, "automatic");
    EXPECT_EQ(f->controller().remoteOutputIDs(), std::set<QUuid>{o[3].id});
    ASSERT_EQ(f->service->assignedOutputs().size(), 3u);
    EXPECT_EQ(f->service->localDisplayID(o[1].id), 12u);
    EXPECT_TRUE(f->controller().outputVisible()) << "the first show's outputsOn";

    // The choice is the display itself, not its name shared with the other projector.
    f->service->setLocalDisplay(12, o[0].id);
    // The second output stays on 12 although the first has now joined it: choosing for one output
    // does not move the others.
    expect({{12, false}, {12, false}, {std::nullopt, true}}, "chosen");
    EXPECT_EQ(f->service->localDisplayID(o[0].id), 12u);

    // Unplugged: windowed; plugged again: back on it at the next show.
    f->rig.displays.set({main, a});
    f->service->applyShow(*f->service->lastShow(), false);
    expect({{std::nullopt, true}}, "unplugged");
    // No display is reported while it is unplugged, yet the choice itself is kept, as its return
    // below shows.
    EXPECT_EQ(f->service->localDisplayID(o[0].id), std::nullopt);
    f->rig.displays.set({main, a, b});
    f->service->applyShow(*f->service->lastShow(), false);
    expect({{12, false}}, "back");

    // An entry stored as a name still matches; an empty one means no display.
    QVariantMap m = f->rig.settings.value(syncSettings::outputDisplays)->toMap();
    m.insert(syncUuidText(o[1].id), QStringLiteral("Proiettore"));
    m.insert(syncUuidText(o[2].id), QString());
    f->rig.settings.setValue(syncSettings::outputDisplays, m);
    f->service->setLocalDisplay(std::nullopt, o[3].id);  // not assigned here: stored, no effect
    // The name matches both projectors and the first of them, 11, is taken.
    expect({{12, false}, {11, false}, {std::nullopt, true}}, "names");
}

TEST(SyncReceivedShow, ABackupKeepsItsOwnDisplaySettingsByPosition) {
    auto f = followerRig(SyncRole::backup);
    {
        ShowController::MirrorScope quiet(f->controller());
        OutputConfig mine1, mine2;
        mine1.displayID = 7;
        mine2.windowed = true;
        f->controller().engine().setOutputs({mine1, mine2});
    }
    Show s(3);
    s.file.outputs->at(2).displayID = 99;
    f->service->applyShow(s.message(), true);
    const auto& out = f->controller().engine().outputs();
    ASSERT_EQ(out.size(), 3u);
    // Position decides: the first two outputs keep this computer's display 7 and window, while the
    // third has no local counterpart and takes 99 from the show.
    EXPECT_EQ(out[0].displayID, 7u);
    EXPECT_TRUE(out[1].windowed);
    EXPECT_EQ(out[2].displayID, 99u) << "beyond this computer's outputs: the principal's";
    EXPECT_TRUE(f->controller().remoteOutputIDs().empty());
    EXPECT_FALSE(f->controller().outputVisible()) << "outputsOn false";
}

TEST(SyncReceivedShow, MediaIndexFirstNameWinsSkipsHiddenAndLinksAndIsBounded) {
    QTemporaryDir dir;
    const QString media = dir.path() + QStringLiteral("/media"), lib = dir.path() + QStringLiteral("/lib");
    touch(media + QStringLiteral("/sub/clip.mp4"));
    touch(media + QStringLiteral("/.nascosto/segreto.mp4"));
    touch(media + QStringLiteral("/.punto.mp4"));
    touch(lib + QStringLiteral("/clip.mp4"));
    touch(lib + QStringLiteral("/altro.png"));
    touch(dir.path() + QStringLiteral("/fuori/lontano.mp4"));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/fuori"), media + QStringLiteral("/collegamento")));

    // Folder order decides between equal names: the clip under media wins over the one in lib
    // although it lies a level deeper. The folder that does not exist is passed over without
    // failing the rest.
    const auto index = SyncService::buildMediaIndex({media, lib, dir.path() + QStringLiteral("/manca")});
    EXPECT_EQ(index.at(QStringLiteral("clip.mp4")), media + QStringLiteral("/sub/clip.mp4"));
    EXPECT_EQ(index.at(QStringLiteral("altro.png")), lib + QStringLiteral("/altro.png"));
    EXPECT_FALSE(index.count(QStringLiteral("segreto.mp4")));
    EXPECT_FALSE(index.count(QStringLiteral(".punto.mp4")));
    EXPECT_FALSE(index.count(QStringLiteral("lontano.mp4"))) << "a link to a folder is not entered";
    EXPECT_LE(SyncService::buildMediaIndex({media, lib}, 2).size(), 2u);
}

TEST(SyncReceivedShow, RelinksByNameListsMissingLogsAndReappliesOnAMediaFolderWrite) {
    QTemporaryDir dir;
    touch(dir.path() + QStringLiteral("/media/sub/clip.mp4"));
    auto f = followerRig(SyncRole::backup);
    f->service->setMediaFolder(dir.path() + QStringLiteral("/media"));
    Show s;
    Cue video = Rig::cue("1", CueKind::video);
    // The path is from the principal's computer; only its last part, clip.mp4, is looked up here.
    video.filePath = QStringLiteral("/media/ESTERNO/clip.mp4");
    Cue image = Rig::cue("12", CueKind::image);
    image.filePath = QStringLiteral("/media/ESTERNO/loghi/logo.png");
    s.file.cues = {video, image, Rig::cue("3")};
    f->service->applyShow(s.message(), true);
    ASSERT_EQ(f->controller().cues().size(), 3u);
    EXPECT_EQ(f->controller().cues()[0].filePath, dir.path() + QStringLiteral("/media/sub/clip.mp4"));
    // An entry is the cue's number and the bare file name. The third cue has no file and is not
    // counted as missing.
    EXPECT_EQ(f->service->missing(), QStringList{QStringLiteral("12 · logo.png")});
    EXPECT_TRUE(f->logged(QStringLiteral("Show ricevuto: Prova · 3 cue · 1 media mancanti")));
    // A received show is neither unsaved work nor tied to a file on this computer.
    EXPECT_FALSE(f->controller().isDirty());
    EXPECT_FALSE(f->controller().fileURL().has_value());
    const int builds = f->service->indexBuilds();

    // Emptied so that the line found next can only come from the second pass, which is logged as
    // an update and not as a first show.
    f->log.clear();
    f->service->setMediaFolder(dir.path() + QStringLiteral("/media"));  // the same folder again
    EXPECT_TRUE(f->logged(QStringLiteral("Show aggiornato dal principale: ")));
    EXPECT_EQ(f->service->indexBuilds(), builds);
    touch(dir.path() + QStringLiteral("/media/logo.png"));
    // The new file is found because recheckMedia builds the index once more and applies the show
    // again, which also clears the missing list.
    f->service->recheckMedia();
    EXPECT_EQ(f->service->indexBuilds(), builds + 1);
    EXPECT_TRUE(f->service->missing().isEmpty());
}

TEST(SyncReceivedShow, StandbyIsTakenOnTheFirstShowAndWhenItDiffers) {
    auto f = followerRig(SyncRole::backup);
    Show s;
    f->service->applyShow(s.message(), true);
    const QUuid first = f->controller().cues()[0].id, second = f->controller().cues()[1].id;
    // This message names no standby, so the first cue is selected.
    EXPECT_EQ(f->controller().selection(), first);
    // The operator's place is already the cue that the next show names, and it stays there.
    f->controller().setSelection(second);
    SyncShow same = s.message();
    same.standby = second;
    f->service->applyShow(same, false);
    EXPECT_EQ(f->controller().selection(), second);
}

TEST(SyncReceivedShow, AnOperatorRendersNothingAndItsHookSendsNothingWhileNotFollowing) {
    auto f = followerRig(SyncRole::operatorMac);
    Show s(2);
    f->service->applyShow(s.message({}, true), true);
    ASSERT_TRUE(f->service->operatorRightsHere().has_value());
    // The message carried no rights, and that counts as having none, not as being free to do
    // everything.
    EXPECT_EQ(*f->service->operatorRightsHere(), OperatorRights{});
    // With nothing assigned, both outputs are remote.
    EXPECT_EQ(f->controller().remoteOutputIDs().size(), 2u);
    EXPECT_FALSE(f->controller().outputVisible()) << "an operator computer never switches outputs on";

    f->controller().setMessage(std::nullopt);
    // The hook answers true for both commands although neither is sent; they differ only in the
    // message shown. It is cleared first so that an older one cannot be mistaken for the hook's.
    EXPECT_TRUE(f->service->sendOperatorCommand(ShowCommand(ShowCommand::Action::standby)));
    EXPECT_FALSE(f->controller().message().has_value()) << "a standby that is not sent says nothing";
    EXPECT_TRUE(f->service->sendOperatorCommand(ShowCommand(ShowCommand::Action::go)));
    EXPECT_EQ(f->controller().message(), syncTexts::notAnswering);
}

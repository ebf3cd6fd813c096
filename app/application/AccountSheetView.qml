import QtQuick
import QtQuick.Layouts
import Harmolade.Account
import Harmolade.Practice
import Harmolade.Words
import Harmolade.Sync

// The account sheet as the application shows it: the account's pages with the sections of the areas
// built on the account, which the account itself knows nothing of.
AccountView {
    id: sheet

    // The "You play" pickers' state (an InstrumentPickerModel).
    property QtObject instrumentPicker: null
    // The words settings (a WordsSettings); their section hides itself without them.
    property QtObject wordsSettings: null
    // The sharing settings (a SharedEditsSettings); their section shows only while signed in.
    property QtObject sharedEdits: null

    youPlay: Component {
        InstrumentPicker {
            Layout.fillWidth: true
            model: sheet.instrumentPicker
            // The section's header says "You play" already.
            instrumentTitleShown: false
        }
    }
    sections: [
        Component {
            WordsSection { Layout.fillWidth: true; settings: sheet.wordsSettings }
        },
        Component {
            SharedEditsSection { Layout.fillWidth: true; settings: sheet.sharedEdits }
        }
    ]
}

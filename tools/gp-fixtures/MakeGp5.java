// Writes a short one-track song as Guitar Pro 5 through TuxGuitar's own exporter.
import java.io.FileOutputStream;
import java.io.OutputStream;

import org.herac.tuxguitar.io.base.TGSongWriterHandle;
import org.herac.tuxguitar.io.gtp.GP5OutputStream;
import org.herac.tuxguitar.io.gtp.GTPSettings;
import org.herac.tuxguitar.song.factory.TGFactory;
import org.herac.tuxguitar.song.managers.TGSongManager;
import org.herac.tuxguitar.song.models.TGBeat;
import org.herac.tuxguitar.song.models.TGMeasure;
import org.herac.tuxguitar.song.models.TGNote;
import org.herac.tuxguitar.song.models.TGSong;
import org.herac.tuxguitar.song.models.TGVoice;

public class MakeGp5 {
    public static void main(String[] args) throws Exception {
        TGFactory factory = new TGFactory();
        TGSongManager manager = new TGSongManager(factory);
        TGSong song = manager.newSong();
        manager.setSongName(song, "Harmolade fixture");

        // Four quarter notes on the low E string: frets 0, 3, 5, 7.
        TGMeasure measure = song.getTrack(0).getMeasure(0);
        int[] frets = {0, 3, 5, 7};
        long start = measure.getStart();
        for (int fret : frets) {
            TGBeat beat = factory.newBeat();
            beat.setStart(start);
            TGVoice voice = beat.getVoice(0);
            voice.getDuration().setValue(4);
            voice.setEmpty(false);
            TGNote note = factory.newNote();
            note.setString(6);
            note.setValue(fret);
            note.setVelocity(95);
            voice.addNote(note);
            measure.addBeat(beat);
            start += voice.getDuration().getTime();
        }

        try (OutputStream out = new FileOutputStream(args[0])) {
            TGSongWriterHandle handle = new TGSongWriterHandle();
            handle.setFactory(factory);
            handle.setSong(song);
            handle.setOutputStream(out);
            new GP5OutputStream(new GTPSettings()).write(handle);
        }
    }
}

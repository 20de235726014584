# The tests that start a JACK server run one at a time: clients opened while
# another server starts are sometimes refused or left unconnected.
set_tests_properties(
  MidiOverJack.NotesControlsMscAndTimecodeArriveAndFeedbackGoesOut
  MidiOverJack.TheServiceFiresLearnedTriggersAndSendsFeedback
  MtcOverJack.AChasedTimelineLocksToThePeersTimecode
  PROPERTIES RESOURCE_LOCK zevor_jack)

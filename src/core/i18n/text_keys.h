#pragma once

// The keys of the texts the program takes by name from its table (see lang_texts.h): the
// numbers are those of the language files, the names say what each text is, and the
// comments give the English text. Unscoped, so that a key goes wherever a number does
// (LangTexts::text, the applyTexts functions of the windows).

namespace i18n {

enum TextKey : int {
    AddFiles = 5,                        // Add Files...
    AddFilesHint = 6,                    // Add files | Add audio files to the list
    Remove = 7,                          // Remove
    RemoveHint = 8,                      // Remove | Remove the selected files from the list
    Play = 9,                            // Play
    PlayHint = 10,                       // Play | Play the selected file
    StopPlaying = 11,                    // Stop
    StopPlayingHint = 12,                // Stop | Stop playing
    InputFiles = 13,                     // Input files
    ColumnFileName = 15,                 // Filename
    ColumnStatus = 16,                   // Status
    StatusNotConverted = 17,             // Not converted
    StatusConverted = 18,                // Converted
    StatusFailed = 19,                   // Failed
    StatusStopped = 20,                  // Stopped
    OutputFolder = 21,                   // Output Folder
    PlaceConvertedFilesTo = 22,          // Place converted files to
    InputFolder = 23,                    // Input folder
    SpecifyFolder = 24,                  // Specify folder
    ChooseOutputFolderHint = 25,         // Choose the folder for the converted files
    ColumnArtist = 27,                   // Artist
    ColumnAlbum = 29,                    // Album
    OutputFormat = 35,                   // Output Format
    OutputFormatHint = 36,               // Output format | Choose the format of the converted files
    FormatSetup = 37,                    // Setup...
    FormatSetupHint = 38,                // Setup | Change the settings of the chosen output format
    Convert = 39,                        // Convert
    ConvertHint = 40,                    // Convert | Convert every file of the list
    FileMenu = 44,                       // File
    Options = 45,                        // Options...
    OptionsHint = 46,                    // Options | Change the program's options
    LanguageHint = 47,                   // Language | Choose the language of the program
    Exit = 48,                           // Exit
    ExitHint = 49,                       // Exit | Close the program
    HelpMenu = 50,                       // Help
    HelpHint = 51,                       // Help | Open the help page in your web browser
    About = 52,                          // About...
    AboutHint = 53,                      // About | Show the program's version and the number of...
    StopConversion = 57,                 // Stop
    OptionsTitle = 87,                   // Options
    OutputFormatsPage = 91,              // Output Formats
    Ok = 97,                             // OK
    OkHint = 98,                         // OK | Close the options; every change is kept
    FilesConverted = 99,                 // Files converted:
    OutputFolderCannotBeOpened = 106,    // The output folder cannot be opened. Please choose ano...
    GeneralPage = 107,                   // General
    ResetStatusOnConvert = 108,          // Reset status of conversion when you press "Convert"
    AutoClearAfterConversion = 109,      // Auto clear output files list after conversion is done
    CannotPlay = 121,                    // Can't play this file
    NothingToPlay = 123,                 // Select the file to play
    ClearList = 128,                     // Clear List
    ClearListHint = 129,                 // Clear list | Remove every file from the list
    ShowFinishMessage = 130,             // Show finish message
    ShowFinishMessageHint = 131,         // Finish message | Show a message when the conversion i...
    ConvertedBesideInputs = 132,         // The converted files are in the folders of their input...
    ConvertedIntoFolder = 133,           // The converted files are in the folder %s
    OpenFolder = 134,                    // Open Folder
    OpenFolderHint = 135,                // Open the folder with the converted files
    Result = 136,                        // Result
    ShowMessageNextTime = 137,           // Show this message next time
    ConversionDone = 138,                // Conversion is done.
    NoAdditionalOptions = 156,           // Additional options are not available
    MoreFormats = 159,                   // Need more formats?
    FilesNotConverted = 161,             // %d file(s) could not be converted.
    ColumnTrack = 162,                   // Track #
    ColumnTitle = 163,                   // Title
    ColumnDuration = 164,                // Duration
    MoreFormatsHint = 179,               // More formats | Find out how to convert to more formats
    SaveUnicodeTags = 212,               // Save ID3 in Unicode
    SaveUnicodeTagsHint = 213,           // Unicode tags | Write the texts of the ID3v2 tag as UT...
    MoreFormatsLinkHint = 214,           // More formats | Find out how to convert to more formats
    CheckNewVersion = 1050,              // Check new version...
    CheckNewVersionHint = 1051,          // Check new version | Look for a newer version of Quenby
    ProgressPause = 1087,                // Pause
    ProgressResume = 1088,               // Resume
    ProgressStop = 1089,                 // Stop
    ProgressMinimize = 1090,             // Minimize
    Converting = 1091,                   // Converting
    ConvertingFilesTo = 1092,            // Converting %s to %s
    AddFolder = 1300,                    // Add Folder...
    AddFolderHint = 1301,                // Add folder | Add the audio files of a folder and its...
    LookingForFiles = 1302,              // Looking for files: %d found
    AddingFiles = 1303,                  // Adding files: %d of %d
    FilesAddedFromFolder = 1304,         // %d file(s) added from the folder.
    FoldersNotRead = 1305,               // %d folder(s) could not be read and were skipped.
    FolderAddCancelled = 1306,           // Adding the folder was cancelled.
    CancelFolderAdd = 1307,              // Cancel
    CancelFolderAddHint = 1308,          // Cancel adding | Stop adding the folder's files to the...
    AddingAFolder = 1309,                // Adding a folder
    FilesAtOnceAuto = 1341,              // Auto (one per core)
    FilesAtOnceHint = 1342,              // Files converted at once | How many files are converte...
    BookChaptersKept = 1344,             // Kept as chapter marks
    BookChaptersHint = 1347,             // Chapters of a book | What becomes of an audiobook's c...
    ChapterCount = 1348,                 // Chapters: %d
    MoreCommands = 1349,                 // More commands
    StoppedBeforeTheEnd = 1360,          // The conversion was stopped before the end of the file.
    Details = 1361,                      // Details
    DetailsHint = 1362,                  // Show or hide the files that could not be converted an...
    DetailsArea = 1363,                  // Files not converted and warnings
    NotConvertedHeading = 1364,          // Not converted:
    ConvertedWithWarningsHeading = 1365, // Converted with warnings:
    StatusSkipped = 1370,                // Skipped
    FilesSkipped = 1371,                 // %d file(s) skipped: their output files exist.
    KeepFolders = 1372,                  // Keep the folders of an added folder
    KeepFoldersHint = 1373,              // Keep the folders of an added folder | With an output...
    ExistingOutputReplace = 1375,        // Replace it
    ExistingOutputHint = 1378,           // When the output file exists | What becomes of an outp...
    NameOutputsAsInput = 1380,           // As the input
    NameOutputsHint = 1382,              // Name the output files | Each output named as its inpu...
    NamePattern = 1383,                  // Name pattern
    NamePatternExample = 1384,           // Example: %s
    NamePatternUnusable = 1385,          // This pattern cannot be used: %s
    CopyCovers = 1386,                   // Copy cover pictures found beside the inputs
    NamePatternHint = 1387,              // Name pattern | Placeholders: {artist} {albumartist} {...
    OutputFiles = 1388,                  // Output files
    CopyCoversHint = 1389,               // Copy cover pictures | Copies cover, folder and front...
    PortableNamesAutomatic = 1431,       // Automatic
    PortableNamesHint = 1434,            // Names that other systems can hold | Drives of other s...
    FilesNotUtf8 = 1435,                 // %d file(s) were not added: their names are not valid...
    FilesStopped = 1470,                 // %d file(s) stopped before their end.
    NewsTitle = 3689,                    // Quenby news
    LoadingNews = 3728,                  // Loading the news page...
};

} // namespace i18n

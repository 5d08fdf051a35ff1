;
;  ZEV - Zev Area Roster, release 2.10
;  Example control file
;
;  ZEV reads this file every time it runs. Lines that start with ";" are
;  comments, empty lines are skipped, every other line is a setting: a
;  keyword, one or more blanks, and a value. Keywords may be written in any
;  letter case; this file writes them in upper case and starts the values
;  in column 13. Do not start a setting line with a blank.
;
;  When you upgrade from an older release, the installer builds your new
;  ZEV.CTL from this file: each setting below is replaced by your old line
;  of the same keyword, new settings keep the values shown here. Comments
;  of your old file are not kept, so write your notes in this one.

; ---------------------------------------------------------------------------
;  Your board
; ---------------------------------------------------------------------------
;
;  BOARDNAME   the name of your board, as the lists show it    (@BOARDNAME@)
;  SYSOP       your name                                        (@SYSOP@)
;  LOCATION    city and country                                 (@LOCATION@)
;  PHONE       the phone number(s) of the board                 (@PHONE@)
;  ADDRESS     your network address(es)                         (@ADDRESS@)
;  HOURS       working hours                                    (@HOURS@)
;
BOARDNAME   The Beautiful Station
SYSOP       Ivan Petrov
LOCATION    Moscow, Russia
PHONE       +7-095-123-4567
ADDRESS     2:5020/9999
HOURS       00:00-24:00, 7 days a week

; ---------------------------------------------------------------------------
;  File areas
; ---------------------------------------------------------------------------
;
;  BBSTYPE     the board software whose file area setup ZEV reads:
;                RA    - RemoteAccess (FILES.RA)
;                QBBS  - QuickBBS
;  AREAS       the area setup file of your board software
;  USELIST     a plain text list of areas that ZEV reads instead of AREAS,
;              one area a line: the directory, a blank, the area name.
;              Remove the ";" in front of it to switch it on.
;  SKIPAREAS   numbers of areas never listed (CD-ROMs, upload area ...),
;              separated by blanks; 0 for none
;  EMPTYAREAS  YES to list areas that hold no files, NO to leave them out
;
BBSTYPE     RA
AREAS       C:\BBS\RA\FILES.RA
;USELIST     DIR_LST.TXT
SKIPAREAS   0
EMPTYAREAS  NO

; ---------------------------------------------------------------------------
;  Access levels
; ---------------------------------------------------------------------------
;
;  ZEV makes one set of lists for every LEVEL line: a list for level N holds
;  only the areas that a user of security level N may see. After the level
;  comes a word for the list, used in its name and as @LEVEL@ in the
;  templates. Write as many LEVEL lines as you need, one after another.
;
LEVEL       1  new
LEVEL       10 regular
LEVEL       50 privileged
LEVEL       100 cosysop
LEVEL       255 sysop

; ---------------------------------------------------------------------------
;  Lists to make
; ---------------------------------------------------------------------------
;
;  OUTPATH     the directory that receives the lists
;  ALLLIST     the name of the list of all files
;  NEWLIST     the name of the list of new files; NONE makes no such list
;  BDLLIST     the name of the list of most downloaded files; NONE for none
;              In these names a "#" is replaced by the word of the LEVEL
;              line, so that every level gets lists of its own.
;  NEWDAYS     files not older than this number of days are new
;  NEWMARK     the mark put in front of new files in the list of all files
;  BDLCOUNT    how many files the list of most downloaded files holds
;  BDLMINIMUM  files downloaded less often than this are never listed
;
OUTPATH     C:\BBS\LISTS
ALLLIST     ALL#.TXT
NEWLIST     NEW#.TXT
BDLLIST     BEST#.TXT
NEWDAYS     7
NEWMARK     *
BDLCOUNT    25
BDLMINIMUM  3

; ---------------------------------------------------------------------------
;  Text templates
; ---------------------------------------------------------------------------
;
;  TITLE       placed at the beginning of a list
;  HAT         placed before each file area
;  FOOT        placed at the end of a list. The lines before the "*NEW"
;              line are the footer of the list of all files, the lines
;              after it the footer of the list of new files.
;  BDL         the frame of the list of most downloaded files
;
;  The macros that the templates may use are told in README.ZEV.
;
TITLE       TITLE.ZEV
HAT         HAT.ZEV
FOOT        FOOT.ZEV
BDL         BDL.ZEV

; ---------------------------------------------------------------------------
;  Layout and order of the lists
; ---------------------------------------------------------------------------
;
;  WIDTH       the width of the lists in characters, 60 to 132
;  DATEFORMAT  how file dates look: DD-MM-YY, MM-DD-YY or YY-MM-DD
;  SIZEFORMAT  BYTES for exact sizes, KB for sizes in kilobytes
;  DESCLINES   the most description lines shown for one file, 1 to 99
;  WRAPDESC    YES to wrap long descriptions at WIDTH, NO to cut them
;  SHOWTOTALS  YES to end every area with its count of files and bytes
;
WIDTH       79
DATEFORMAT  DD-MM-YY
SIZEFORMAT  KB
DESCLINES   20
WRAPDESC    YES
SHOWTOTALS  YES
;
;  SORTFILES   the order of the files inside an area:
;                NAME  - by file name
;                DATE  - newest first
;                SIZE  - biggest first
;                NONE  - as they stand in FILES.BBS
;  SORTAREAS   YES to put the areas in the order of their names, NO to
;              keep the order of the area setup
;
SORTFILES   NAME
SORTAREAS   NO

; ---------------------------------------------------------------------------
;  Archives
; ---------------------------------------------------------------------------
;
;  ARCTYPES    the archive types whose contents ZEV may look into for a
;              FILE_ID.DIZ when a file has no description
;  PACKLISTS   YES to pack every list into an archive of the same name
;  PACKER      the command that packs a list; @ARCHIVE@ is the archive,
;              @FILE@ the list
;
ARCTYPES    ZIP ARJ LZH RAR HA
PACKLISTS   YES
PACKER      PKZIP -ex @ARCHIVE@ @FILE@

; ---------------------------------------------------------------------------
;  Miscellaneous
; ---------------------------------------------------------------------------
;
;  LOGFILE     the log file; NONE for no log
;  LOGLEVEL    0 (nothing) to 3 (everything)
;  SWAPPING    YES to swap ZEV out of memory while PACKER runs
;
LOGFILE     C:\BBS\LOGS\ZEV.LOG
LOGLEVEL    2
SWAPPING    YES
;
; End of ZEV.CTL

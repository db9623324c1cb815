/*
 * Reads language files and turns them into the Languages menu and the outcome of picking from it.
 * Every lookup goes through ReadProfileString on section "Main", so values come from the cached,
 * case-insensitive INI parser and a changed file is read again. BuildLanguageMenu lists the .ini
 * files under the base folder's "Languages"; ChooseLanguage either points Options at another file
 * or builds rows for the installed-languages list from the menu's TLanguage records. A fixed
 * country table maps a file's "Country" value to a flag image index.
 */
#include "app/language.h"

#include <array>

#include "app/folders.h"
#include "app/profile.h"

namespace korvane {
namespace {

// The flags of the main menu's image list, in image order; two texts are Windows-1252.
constexpr std::array<std::string_view, kCountryCount> kCountries = {
    "Andorra",  // 0
    "United Arab Emirates",  // 1
    "Afghanistan",  // 2
    "Antigua and Barbuda",  // 3
    "Anguilla",  // 4
    "Albania",  // 5
    "Armenia",  // 6
    "Netherlands Antilles",  // 7
    "Angola",  // 8
    "Argentina",  // 9
    "American Samoa",  // 10
    "Austria",  // 11
    "Australia",  // 12
    "Aruba",  // 13
    "ax",  // 14
    "Azerbaijan",  // 15
    "Bosnia and Herzegovina",  // 16
    "Barbados",  // 17
    "Bangladesh",  // 18
    "Belgium",  // 19
    "Burkina Faso",  // 20
    "Bulgaria",  // 21
    "Bahrain",  // 22
    "Burundi",  // 23
    "Benin",  // 24
    "Bermuda",  // 25
    "Brunei Darussalam",  // 26
    "Bolivia",  // 27
    "Brazil",  // 28
    "Bahamas",  // 29
    "Bhutan",  // 30
    "Bouvet Island",  // 31
    "Botswana",  // 32
    "Belarus",  // 33
    "Belize",  // 34
    "Canada",  // 35
    "Cocos Islands (Keeling)",  // 36
    "Congo(Democratic Republic of the)",  // 37
    "Central African Republic",  // 38
    "Congo",  // 39
    "Switzerland",  // 40
    "C\xF4te dIvoire",  // 41
    "Cook Islands",  // 42
    "Chile",  // 43
    "Cameroon",  // 44
    "China",  // 45
    "Colombia",  // 46
    "Costa Rica",  // 47
    "Serbia and Montenegro",  // 48
    "Cuba",  // 49
    "Cape Verde",  // 50
    "Christmas Island",  // 51
    "Cyprus",  // 52
    "Czech Republic",  // 53
    "Germany",  // 54
    "Djibouti",  // 55
    "Denmark",  // 56
    "Dominica",  // 57
    "Dominican Republic",  // 58
    "Algeria",  // 59
    "Ecuador",  // 60
    "Estonia",  // 61
    "Egypt",  // 62
    "Western Sahara",  // 63
    "England",  // 64
    "Eritrea",  // 65
    "Spain",  // 66
    "Ethiopia",  // 67
    "fam",  // 68
    "Finland",  // 69
    "Fiji",  // 70
    "Falkland Islands",  // 71
    "Federated States of Micronesia (Caroline Islands)",  // 72
    "Macedonia",  // 73
    "France",  // 74
    "Gabon",  // 75
    "United Kingdom",  // 76
    "Grenada",  // 77
    "Georgia",  // 78
    "Ghana",  // 79
    "Gibraltar",  // 80
    "Greenland",  // 81
    "Gambia",  // 82
    "Guinea",  // 83
    "Guadeloupe",  // 84
    "Equatorial Guinea",  // 85
    "Greece",  // 86
    "Georgia, South, and The South Sandwich Islands",  // 87
    "Guatemala",  // 88
    "Guam",  // 89
    "Guinea-Bissau",  // 90
    "Guyana",  // 91
    "Hong Kong",  // 92
    "Honduras",  // 93
    "Croatia",  // 94
    "Haiti",  // 95
    "Hungary",  // 96
    "Indonesia",  // 97
    "Ireland",  // 98
    "Israel",  // 99
    "India",  // 100
    "Indian Ocean Territory, British (Chagos Islands)",  // 101
    "Iraq",  // 102
    "Islamic Republic of Iran",  // 103
    "Iceland",  // 104
    "Italy",  // 105
    "Jamaica",  // 106
    "Jordan",  // 107
    "Japan",  // 108
    "Kenya",  // 109
    "Kyrgyzstan",  // 110
    "Cambodia",  // 111
    "Kiribati",  // 112
    "Comoros",  // 113
    "Saint Kitts and Nevis",  // 114
    "Republic of Korea",  // 115
    "Korea(Republic of)",  // 116
    "Kuwait",  // 117
    "Cayman Islands",  // 118
    "Kazakhstan",  // 119
    "Lao Peoples Democratic Republic",  // 120
    "Lebanon",  // 121
    "Lucia, Saint",  // 122
    "Liechtenstein",  // 123
    "Sri Lanka",  // 124
    "Liberia",  // 125
    "Lesotho",  // 126
    "Lithuania",  // 127
    "Luxembourg",  // 128
    "Latvia",  // 129
    "Libya",  // 130
    "Morocco",  // 131
    "Monaco",  // 132
    "Republic of Moldova",  // 133
    "Madagascar",  // 134
    "Marshall Islands",  // 135
    "Macedonia",  // 136
    "Mali",  // 137
    "Myanmar (formerly Burma)",  // 138
    "Mongolia",  // 139
    "Macao",  // 140
    "Mariana Islands, Northern",  // 141
    "Martinique",  // 142
    "Mauritania",  // 143
    "Montserrat",  // 144
    "Malta",  // 145
    "Mauritius",  // 146
    "Maldives",  // 147
    "Malawi",  // 148
    "Mexico",  // 149
    "Malaysia",  // 150
    "Mozambique",  // 151
    "Namibia",  // 152
    "New Caledonia",  // 153
    "Niger",  // 154
    "Norfolk Island",  // 155
    "Nigeria",  // 156
    "Nicaragua",  // 157
    "Netherlands",  // 158
    "Norway",  // 159
    "Nepal",  // 160
    "Nauru (UN)",  // 161
    "Niue",  // 162
    "New Zealand",  // 163
    "Oman (formerly Muscat and Oman)",  // 164
    "Panama",  // 165
    "Peru",  // 166
    "French Polynesia",  // 167
    "Papua New Guinea",  // 168
    "Philippines",  // 169
    "Pakistan",  // 170
    "Poland",  // 171
    "Saint Pierre and Miquelon",  // 172
    "Pitcairn Island",  // 173
    "Puerto Rico",  // 174
    "Palestinian Territories",  // 175
    "Portugal",  // 176
    "Palau",  // 177
    "Paraguay",  // 178
    "Qatar",  // 179
    "Romania",  // 180
    "Russian Federation",  // 181
    "Rwanda",  // 182
    "Saudi Arabia",  // 183
    "Solomon Islands",  // 184
    "Seychelles",  // 185
    "Scotland",  // 186
    "Sudan",  // 187
    "Sweden",  // 188
    "Singapore",  // 189
    "Saint Helena",  // 190
    "Slovenia",  // 191
    "Slovakia",  // 192
    "Sierra Leone",  // 193
    "San Marino",  // 194
    "Senegal",  // 195
    "Somalia",  // 196
    "Suriname",  // 197
    "Sa~o Tom\xE9 and Principe",  // 198
    "El Salvador",  // 199
    "Syrian Arab Republic",  // 200
    "Swaziland",  // 201
    "Turks and Caicos Islands",  // 202
    "Chad",  // 203
    "French Southern Territories",  // 204
    "Togo",  // 205
    "Thailand",  // 206
    "Tajikistan",  // 207
    "Tokelau",  // 208
    "Timor-Leste (East Timor)",  // 209
    "Turkmenistan",  // 210
    "Tunisia",  // 211
    "Tonga",  // 212
    "Turkey",  // 213
    "Trinidad and Tobago",  // 214
    "Tuvalu (formerly Ellice Islands)",  // 215
    "Taiwan",  // 216
    "Tanzania(United Republic of)",  // 217
    "Ukraine",  // 218
    "Uganda",  // 219
    "US Minor Outlying Islands (Midway, Wake, etc.)",  // 220
    "United States",  // 221
    "Uruguay",  // 222
    "Uzbekistan",  // 223
    "Holy See(Vatican City State)",  // 224
    "Saint Vincent and The Grenadines",  // 225
    "Venezuela",  // 226
    "British Virgin Islands",  // 227
    "US Virgin Islands",  // 228
    "Vietnam",  // 229
    "Vanuatu (formerly New Hebrides)",  // 230
    "Wales",  // 231
    "Wallis and Futuna Islands",  // 232
    "Samoa (formerly Western Samoa)",  // 233
    "Yemen",  // 234
    "Mayotte Island",  // 235
    "South Africa",  // 236
    "Zambia",  // 237
    "Zimbabwe",  // 238
};

// The text after the last "/", or the whole path when it has none; "Languages/de.ini" gives
// "de.ini".
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ReadLanguageValue(const std::string& languageFile, std::string_view key) {
  // Keys match regardless of case and values are trimmed, so a line "language = German" yields
  // "German".
  return ReadProfileString(languageFile, "Main", key);
}

std::string LanguageString(const std::string& languageFile, int number) {
  // Numbered texts use the decimal number as the key, so 98 reads key "98".
  return ReadLanguageValue(languageFile, std::to_string(number));
}

int CountryImageIndex(std::string_view name) {
  // A linear scan with exact comparison; a name listed twice, such as "Macedonia" at 73 and 136,
  // yields the earlier index 73.
  for (std::size_t i = 0; i < kCountries.size(); ++i)
    if (kCountries[i] == name) return static_cast<int>(i);
  // The not-found result is one past the last row, which CountryName maps to an empty name.
  return kCountryCount;
}

std::string_view CountryName(int index) {
  // Negative or too large indexes, 239 included, give an empty view.
  return index >= 0 && index < kCountryCount ? kCountries[static_cast<std::size_t>(index)]
                                             : std::string_view();
}

bool LanguageIsRightToLeft(const std::string& languageFile) {
  // Only the exact text "1" counts; "true" or "yes" leave the window unmirrored.
  return ReadLanguageValue(languageFile, "RightToLeft") == "1";
}

LanguageMenu BuildLanguageMenu(const Options& options) {
  LanguageMenu menu;
  std::vector<std::string> files;
  // Sub-folders of "Languages" are searched too, and any file name containing ".ini" in any case
  // is taken.
  FindFiles(options.baseFolder + "Languages/", ".ini", files);
  // i counts every file found: with files a, b, c where only c reads "English" and loadLanguages
  // is off, c gets tag 2 but sits at installed[0].
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    const std::string language = ReadLanguageValue(path, "Language");
    // With loadLanguages off, only files whose "Language" value is exactly "English" are offered.
    if (!options.record.loadLanguages && language != "English") continue;
    menu.installed.push_back({path, language, ReadLanguageValue(path, "Translator"),
                              ReadLanguageValue(path, "Version"),
                              ReadLanguageValue(path, "Description")});
    // The image comes from the file's "Country" name; an unknown or missing name gives 239.
    menu.entries.push_back({language, static_cast<int>(i),
                            CountryImageIndex(ReadLanguageValue(path, "Country")), false});
  }
  // The separator has no image (-1) and tag 0.
  menu.entries.push_back({"-", 0, -1, true});
  // Its caption is string 98 of the current file, the text ChooseLanguage compares captions
  // against; its image is the fixed index 278.
  menu.entries.push_back({LanguageString(options, 98), 0, kInstalledLanguagesImage, false});
  return menu;
}

LanguageChoice ChooseLanguage(Options& options, const std::string& caption,
                              const std::vector<TLanguage>& installed) {
  LanguageChoice choice;
  // String 98 is read from the current file at each call, so the test follows whichever file is
  // active now.
  if (caption != LanguageString(options, 98)) {
    options.languageName = caption;
    // The new file is found by the caption alone: caption "German" gives baseFolder +
    // "Languages/German.ini".
    options.languageFile = options.baseFolder + "Languages/" + caption + ".ini";
    choice.kind = LanguageChoice::Kind::Switched;
    // languageFile already names the new file, so strings 33 and 49 are read from it.
    choice.messageText = LanguageString(options, 33);
    choice.messageCaption = LanguageString(options, 49);
    return choice;
  }
  choice.kind = LanguageChoice::Kind::ShowList;
  // One row per installed language, in menu order, with the bare file name instead of the full
  // path.
  for (const TLanguage& l : installed)
    choice.rows.push_back({FileNameOf(l.path), l.language, l.translator, l.version, l.description});
  // String 62 comes from the current file, which this branch leaves unchanged.
  choice.listCaption = LanguageString(options, 62);
  return choice;
}

}  // namespace korvane

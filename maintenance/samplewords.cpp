/*
 * Supplies the fixed word lists the sample generator draws on: first and last names, street stems
 * and kinds, house names, towns with their county and postcode district, occupations and free-text
 * notes. Each function builds its list once, in a function-local static, on the first call. It
 * returns a reference to that list, so every later call gets the same object without copying. The
 * three name lists are built in two parts: a block of separate literals, then a longer
 * '|'-separated string split at start-up, with the block's words first. Each list's order is fixed
 * in the source, so a given position always names the same word.
 */
#include "maintenance/samplewords.h"

#include <QVector>

namespace SampleWords {

// Returns the male first names. The list is built on the first call, and the language guarantees
// that this initialization runs only once, even when two threads call at the same time.
const QStringList &maleFirstnames()
{
    // This block holds names with accents (José, André, Ciarán). They reach QString correctly only
    // when the compiler reads the source file as UTF-8.
    static const QStringList names = {
        QStringLiteral("James"),   QStringLiteral("Oliver"),  QStringLiteral("Thomas"),  QStringLiteral("William"),
        QStringLiteral("Harry"),   QStringLiteral("George"),  QStringLiteral("Jack"),    QStringLiteral("Daniel"),
        QStringLiteral("Samuel"),  QStringLiteral("Joseph"),  QStringLiteral("David"),   QStringLiteral("Michael"),
        QStringLiteral("Richard"), QStringLiteral("Peter"),   QStringLiteral("Paul"),    QStringLiteral("Andrew"),
        QStringLiteral("Mark"),    QStringLiteral("Stephen"), QStringLiteral("Robert"),  QStringLiteral("Christopher"),
        QStringLiteral("Matthew"), QStringLiteral("Luke"),    QStringLiteral("Adam"),    QStringLiteral("Ben"),
        QStringLiteral("Callum"),  QStringLiteral("Connor"),  QStringLiteral("Ethan"),   QStringLiteral("Finlay"),
        QStringLiteral("Gareth"),  QStringLiteral("Ian"),     QStringLiteral("Kieran"),  QStringLiteral("Liam"),
        QStringLiteral("Martin"),  QStringLiteral("Neil"),    QStringLiteral("Owen"),    QStringLiteral("Patrick"),
        QStringLiteral("Rhys"),    QStringLiteral("Simon"),   QStringLiteral("Tariq"),   QStringLiteral("Vikram"),
        QStringLiteral("Wei"),     QStringLiteral("Yusuf"),   QStringLiteral("José"),    QStringLiteral("André"),
        QStringLiteral("Ciarán"),  QStringLiteral("Dominic"), QStringLiteral("Graham"),  QStringLiteral("Hugh"),
        QStringLiteral("Aled"),    QStringLiteral("Bartosz"), QStringLiteral("Kwame"),   QStringLiteral("Rory"),
    };
    // The extra names are one string literal split on '|'. The compiler joins adjacent literals,
    // so every line but the last must end with '|', or its last name would fuse with the next
    // line's first. The final name has no trailing '|', because QString::split keeps empty parts
    // by default and a trailing separator would add an empty name. 'all' reads 'names'; both are
    // statics of this function, built in the order control first reaches them.
    static const QStringList all = names + QStringLiteral(
        "Alan|Alexander|Alfie|Alistair|Anthony|Archie|Arthur|Barry|Bernard|Brian|Bruce|Cameron|Carl|Charles|"
        "Charlie|Clive|Colin|Craig|Damian|Darren|Dean|Declan|Derek|Dennis|Dylan|Edward|Elliot|Eric|Euan|"
        "Felix|Frank|Frederick|Gary|Geoffrey|Gordon|Harrison|Harvey|Henry|Howard|Isaac|Jacob|Jake|Jamal|"
        "Jamie|Jason|Jeremy|Jonathan|Jordan|Joshua|Julian|Keith|Kenneth|Kevin|Kyle|Lee|Leo|Leon|Lewis|Louis|"
        "Malcolm|Marcus|Max|Mohammed|Nathan|Nicholas|Nigel|Noah|Oscar|Philip|Raymond|Reece|Reuben|Roger|"
        "Ronald|Ross|Roy|Ryan|Scott|Sean|Sebastian|Shaun|Stanley|Stuart|Terence|Theo|Timothy|Toby|Tom|Trevor|"
        "Tyler|Victor|Wayne|Zachary|Ahmed|Arjun|Hamza|Imran|Kofi|Matteo|Mateusz|Piotr|Rohan|Sanjay|Tomasz|"
        "Chidi|Eamon|Gethin|Iwan|Lachlan|Hamish|Ewan|Niall")
                                           .split(QLatin1Char('|'));
    // Callers get the joined list, never the block alone. Inserting a name anywhere shifts the
    // position of every name after it.
    return all;
}

// Built the same way as the male list: a literal block with accented and Irish spellings such as
// Zoë, Renée and Aoife, followed by a '|'-separated tail.
const QStringList &femaleFirstnames()
{
    static const QStringList names = {
        QStringLiteral("Olivia"),   QStringLiteral("Amelia"),  QStringLiteral("Emily"),    QStringLiteral("Isla"),
        QStringLiteral("Ava"),      QStringLiteral("Jessica"), QStringLiteral("Sophie"),   QStringLiteral("Grace"),
        QStringLiteral("Lucy"),     QStringLiteral("Hannah"),  QStringLiteral("Sarah"),    QStringLiteral("Rebecca"),
        QStringLiteral("Laura"),    QStringLiteral("Rachel"),  QStringLiteral("Helen"),    QStringLiteral("Claire"),
        QStringLiteral("Emma"),     QStringLiteral("Charlotte"), QStringLiteral("Katherine"), QStringLiteral("Margaret"),
        QStringLiteral("Susan"),    QStringLiteral("Patricia"), QStringLiteral("Elizabeth"), QStringLiteral("Anne"),
        QStringLiteral("Joanne"),   QStringLiteral("Nicola"),  QStringLiteral("Fiona"),    QStringLiteral("Gemma"),
        QStringLiteral("Harriet"),  QStringLiteral("Imogen"),  QStringLiteral("Jasmine"),  QStringLiteral("Kirsty"),
        QStringLiteral("Leah"),     QStringLiteral("Megan"),   QStringLiteral("Niamh"),    QStringLiteral("Poppy"),
        QStringLiteral("Priya"),    QStringLiteral("Ruth"),    QStringLiteral("Siobhan"),  QStringLiteral("Tanya"),
        QStringLiteral("Zoë"),      QStringLiteral("Chloé"),   QStringLiteral("Renée"),    QStringLiteral("Aoife"),
        QStringLiteral("Mei"),      QStringLiteral("Aisha"),   QStringLiteral("Bethan"),   QStringLiteral("Agnieszka"),
        QStringLiteral("Yasmin"),   QStringLiteral("Abigail"), QStringLiteral("Eleanor"),  QStringLiteral("Freya"),
    };
    // Same rule as for the male list: each continuation line ends in '|' and the last does not, so
    // the split yields no empty or fused name.
    static const QStringList all = names + QStringLiteral(
        "Alice|Alison|Amanda|Amber|Amy|Angela|Annabel|Audrey|Barbara|Beatrice|Brenda|Bridget|Caitlin|Carol|"
        "Caroline|Catherine|Chantelle|Christine|Clara|Daisy|Danielle|Deborah|Denise|Diane|Donna|Dorothy|"
        "Edith|Eileen|Elaine|Ella|Ellie|Eloise|Erin|Esme|Evelyn|Florence|Frances|Georgia|Gillian|Gwen|Heidi|"
        "Hazel|Holly|Irene|Isabel|Jacqueline|Jane|Janet|Jennifer|Jill|Joan|Josephine|Joyce|Julia|Julie|Karen|"
        "Kate|Kathleen|Kelly|Lauren|Linda|Lindsay|Lisa|Lorraine|Louise|Lydia|Lynne|Maisie|Maria|Marian|Marie|"
        "Martha|Maureen|Maya|Melanie|Michelle|Millie|Molly|Natalie|Naomi|Paige|Pamela|Paula|Pauline|Penelope|"
        "Phoebe|Rosie|Rose|Ruby|Samantha|Sandra|Scarlett|Sharon|Shirley|Sienna|Sonia|Stephanie|Tracey|"
        "Valerie|Vanessa|Victoria|Wendy|Yvonne|Zara|Anjali|Fatima|Kasia|Magdalena|Nadia|Sana|Shreya|Amara|"
        "Chiamaka|Lucia|Sofia|Ffion|Cerys|Eilidh|Morag|Orla|Roisin")
                                           .split(QLatin1Char('|'));
    return all;
}

// Returns the surnames, again a literal block followed by a split string, built once and shared by
// every caller.
const QStringList &lastnames()
{
    // Besides plain surnames, this block carries apostrophes (O'Brien, D'Souza), hyphens
    // (Smith-Jones) and letters outside ASCII (Müller, Østergaard). Any code that quotes, sorts,
    // searches or upper-cases names taken from this list meets these cases.
    static const QStringList names = {
        QStringLiteral("Smith"),     QStringLiteral("Jones"),     QStringLiteral("Williams"),  QStringLiteral("Taylor"),
        QStringLiteral("Brown"),     QStringLiteral("Davies"),    QStringLiteral("Evans"),     QStringLiteral("Wilson"),
        QStringLiteral("Thomas"),    QStringLiteral("Johnson"),   QStringLiteral("Roberts"),   QStringLiteral("Robinson"),
        QStringLiteral("Thompson"),  QStringLiteral("Wright"),    QStringLiteral("Walker"),    QStringLiteral("White"),
        QStringLiteral("Edwards"),   QStringLiteral("Hughes"),    QStringLiteral("Green"),     QStringLiteral("Hall"),
        QStringLiteral("Lewis"),     QStringLiteral("Harris"),    QStringLiteral("Clarke"),    QStringLiteral("Patel"),
        QStringLiteral("Jackson"),   QStringLiteral("Wood"),      QStringLiteral("Turner"),    QStringLiteral("Martin"),
        QStringLiteral("Cooper"),    QStringLiteral("Hill"),      QStringLiteral("Ward"),      QStringLiteral("Morris"),
        QStringLiteral("Moore"),     QStringLiteral("Clark"),     QStringLiteral("Lee"),       QStringLiteral("King"),
        QStringLiteral("Baker"),     QStringLiteral("Harrison"),  QStringLiteral("Morgan"),    QStringLiteral("Allen"),
        QStringLiteral("James"),     QStringLiteral("Scott"),     QStringLiteral("Phillips"),  QStringLiteral("Watson"),
        QStringLiteral("Davis"),     QStringLiteral("Parker"),    QStringLiteral("Price"),     QStringLiteral("Bennett"),
        QStringLiteral("Young"),     QStringLiteral("Griffiths"), QStringLiteral("Mitchell"),  QStringLiteral("Kelly"),
        QStringLiteral("Cook"),      QStringLiteral("Carter"),    QStringLiteral("Richardson"), QStringLiteral("Bailey"),
        QStringLiteral("Collins"),   QStringLiteral("Bell"),      QStringLiteral("Shaw"),      QStringLiteral("Murphy"),
        QStringLiteral("Miller"),    QStringLiteral("Cox"),       QStringLiteral("Richards"),  QStringLiteral("Khan"),
        QStringLiteral("Marshall"),  QStringLiteral("Anderson"),  QStringLiteral("Simpson"),   QStringLiteral("Ellis"),
        QStringLiteral("Adams"),     QStringLiteral("Singh"),     QStringLiteral("Begum"),     QStringLiteral("Wilkinson"),
        QStringLiteral("Foster"),    QStringLiteral("Chapman"),   QStringLiteral("Powell"),    QStringLiteral("Webb"),
        QStringLiteral("Rogers"),    QStringLiteral("Gray"),      QStringLiteral("Mason"),     QStringLiteral("Ali"),
        QStringLiteral("Hunt"),      QStringLiteral("Hussain"),   QStringLiteral("Campbell"),  QStringLiteral("Matthews"),
        QStringLiteral("Owen"),      QStringLiteral("Palmer"),    QStringLiteral("Holmes"),    QStringLiteral("Mills"),
        QStringLiteral("Barnes"),    QStringLiteral("Knight"),    QStringLiteral("Lloyd"),     QStringLiteral("Butler"),
        QStringLiteral("Russell"),   QStringLiteral("Barker"),    QStringLiteral("Fisher"),    QStringLiteral("Stevens"),
        QStringLiteral("Jenkins"),   QStringLiteral("Dixon"),     QStringLiteral("Fletcher"),  QStringLiteral("Howard"),
        QStringLiteral("O'Brien"),   QStringLiteral("O'Connor"),  QStringLiteral("O'Neill"),   QStringLiteral("D'Souza"),
        QStringLiteral("MacDonald"), QStringLiteral("McKenzie"),  QStringLiteral("Smith-Jones"), QStringLiteral("Fox-Talbot"),
        QStringLiteral("Nowak"),     QStringLiteral("Kowalski"),  QStringLiteral("Müller"),    QStringLiteral("Núñez"),
        QStringLiteral("Gómez"),     QStringLiteral("Lefèvre"),   QStringLiteral("Østergaard"), QStringLiteral("Nguyen"),
        QStringLiteral("Chen"),      QStringLiteral("Okafor"),    QStringLiteral("Mensah"),    QStringLiteral("Rossi"),
        QStringLiteral("Sharma"),    QStringLiteral("Ahmed"),     QStringLiteral("Kaur"),      QStringLiteral("Doyle"),
        QStringLiteral("Quinn"),     QStringLiteral("Pritchard"), QStringLiteral("Vaughan"),   QStringLiteral("Whitfield"),
    };
    // The tail adds more of the same kinds, including names with a space inside (Ó Briain, Ap
    // Rhys) and a hyphen (Campbell-Gray). A name containing '|' cannot be added here, since '|' is
    // the separator.
    static const QStringList all = names + QStringLiteral(
        "Abbott|Ainsworth|Akhtar|Aldridge|Allsop|Appleby|Armstrong|Ashworth|Atkins|Atkinson|Austin|"
        "Bainbridge|Ball|Banks|Barlow|Barrett|Barton|Bates|Baxter|Beck|Begley|Bentley|Berry|Bird|Bishop|"
        "Black|Blackburn|Blake|Bolton|Bond|Booth|Bowen|Bowman|Boyd|Bradley|Bradshaw|Brady|Briggs|Brooks|"
        "Buckley|Bull|Burgess|Burke|Burns|Burton|Byrne|Cartwright|Chadwick|Chambers|Chandler|Chaudhry|Cole|"
        "Coleman|Connolly|Conway|Cooke|Cross|Cunningham|Curtis|Dale|Dalton|Daly|Dawson|Day|Dean|Dennis|"
        "Dickinson|Dobson|Donnelly|Douglas|Doherty|Duffy|Duncan|Dunn|Eaton|Elliott|Farmer|Farrell|Faulkner|"
        "Fenton|Field|Finch|Fitzgerald|Fleming|Flynn|Ford|Forster|Fowler|Francis|Fraser|Freeman|French|Frost|"
        "Fry|Fuller|Gallagher|Gardner|Garner|George|Gibbs|Gibson|Gilbert|Giles|Gill|Glover|Goddard|Gordon|"
        "Gough|Graham|Grant|Greenwood|Gregory|Hale|Hamilton|Hammond|Hancock|Hanson|Hardy|Hargreaves|Harper|"
        "Hart|Harvey|Hawkins|Hayes|Haynes|Heath|Henderson|Henry|Hewitt|Hicks|Higgins|Hodgson|Holden|Holland|"
        "Holt|Hooper|Hope|Hopkins|Horton|Houghton|Howe|Howell|Hudson|Humphreys|Hurst|Hutchinson|Iqbal|Jarvis|"
        "Jennings|John|Johnston|Kay|Kemp|Kennedy|Kent|Kerr|Kirby|Kirk|Knowles|Lamb|Lambert|Lane|Law|Lawrence|"
        "Lawson|Leach|Lees|Leonard|Little|Lord|Lowe|Lucas|Lynch|Mahmood|Major|Mann|Marsh|Maxwell|May|"
        "McCarthy|McDonald|McGrath|Mellor|Metcalfe|Middleton|Miles|Milner|Moran|Morley|Morrison|Moss|Murray|"
        "Nash|Naylor|Newman|Newton|Nicholls|Nicholson|Norman|Norris|North|Oliver|Osborne|Page|Parry|Parsons|"
        "Payne|Pearce|Pearson|Perkins|Perry|Peters|Pickering|Pollard|Poole|Porter|Potter|Pratt|Preston|"
        "Randall|Read|Reid|Reynolds|Rhodes|Rice|Riley|Robertson|Rose|Ross|Rowe|Rowley|Ryan|Sanders|Saunders|"
        "Savage|Sharp|Shepherd|Short|Slater|Sloan|Spencer|Stanley|Steele|Stephens|Stephenson|Stewart|Stone|"
        "Storey|Sutton|Swift|Sykes|Talbot|Tate|Thornton|Todd|Tomlinson|Townsend|Tucker|Tyler|Wade|Wakefield|"
        "Wall|Wallace|Walsh|Walton|Warren|Waters|Watkins|Watts|Weaver|Welch|West|Wheeler|Whitehead|Wilkins|"
        "Williamson|Willis|Winter|Wong|Woods|Woodward|Wyatt|Yates|Zielinski|Abiodun|Adebayo|Asante|Bhatt|"
        "Chowdhury|Desai|Gupta|Joshi|Kapoor|Malik|Mistry|Nair|Pillai|Rahman|Rehman|Shah|Siddiqui|Zaman|Li|"
        "Wang|Zhang|Lin|Tan|Kim|Park|Pereira|Silva|Santos|Ferreira|Costa|Romano|Bianchi|Moreau|Dubois|"
        "Schmidt|Fischer|Weber|Wójcik|Kamiński|Lewandowski|Novak|Horvat|Popescu|Ivanova|Petrova|Ó Briain|"
        "McLaughlin|MacLeod|Campbell-Gray|Ap Rhys|Llewellyn|Cadwalader|Penhaligon|Trelawney|Tremayne")
                                           .split(QLatin1Char('|'));
    return all;
}

// Returns street stems only, with no kind such as Road attached; several end in an apostrophe-s
// (St John's, Baker's).
const QStringList &streets()
{
    static const QStringList names = {
        QStringLiteral("Mill"),      QStringLiteral("Church"),     QStringLiteral("Station"),   QStringLiteral("Victoria"),
        QStringLiteral("Green"),     QStringLiteral("Manor"),      QStringLiteral("Park"),      QStringLiteral("Queens"),
        QStringLiteral("Kings"),     QStringLiteral("Windsor"),    QStringLiteral("Highfield"), QStringLiteral("Orchard"),
        QStringLiteral("Meadow"),    QStringLiteral("Springfield"), QStringLiteral("Chestnut"), QStringLiteral("Willow"),
        QStringLiteral("Beech"),     QStringLiteral("Elm"),        QStringLiteral("Ash"),       QStringLiteral("Oak"),
        QStringLiteral("Rowan"),     QStringLiteral("Hawthorn"),   QStringLiteral("Cedar"),     QStringLiteral("Lime"),
        QStringLiteral("Albert"),    QStringLiteral("Grange"),     QStringLiteral("Riverside"), QStringLiteral("Brook"),
        QStringLiteral("Castle"),    QStringLiteral("Abbey"),      QStringLiteral("Priory"),    QStringLiteral("Bridge"),
        QStringLiteral("Market"),    QStringLiteral("School"),     QStringLiteral("Chapel"),    QStringLiteral("Farm"),
        QStringLiteral("Hillside"),  QStringLiteral("Sunnyside"),  QStringLiteral("Fairfield"), QStringLiteral("Woodland"),
        QStringLiteral("Lavender"),  QStringLiteral("Primrose"),   QStringLiteral("Heather"),   QStringLiteral("Foxglove"),
        QStringLiteral("St John's"), QStringLiteral("St Mary's"),  QStringLiteral("Baker's"),   QStringLiteral("Miller's"),
    };
    return names;
}

// Returns the twelve street kinds, kept apart from the stems in streets().
const QStringList &streetKinds()
{
    static const QStringList kinds = {QStringLiteral("Road"),   QStringLiteral("Street"), QStringLiteral("Lane"),
                                      QStringLiteral("Avenue"), QStringLiteral("Close"),  QStringLiteral("Drive"),
                                      QStringLiteral("Way"),    QStringLiteral("Gardens"), QStringLiteral("Crescent"),
                                      QStringLiteral("Place"),  QStringLiteral("Terrace"), QStringLiteral("Court")};
    return kinds;
}

// Returns ten house and flat names, each already a whole first address line with no street in it.
const QStringList &houseNames()
{
    static const QStringList names = {QStringLiteral("Rose Cottage"), QStringLiteral("The Old Rectory"),
                                      QStringLiteral("Flat 2"),       QStringLiteral("Flat 4"),
                                      QStringLiteral("Flat 11"),      QStringLiteral("Apartment 7"),
                                      QStringLiteral("The Barn"),     QStringLiteral("Orchard House"),
                                      QStringLiteral("Ivy Cottage"),  QStringLiteral("Hillcrest")};
    return names;
}

// Returns the towns as Town records whose fields point at string literals. Those literals live for
// the whole run, so the pointers stay valid as long as the vector does.
const QVector<Town> &towns()
{
    // Each town has one of two counties and its own postcode district, OK1 to OK20 in list order.
    // All the text here is plain ASCII, so reading the char pointers as Latin-1 or as UTF-8 gives
    // the same result.
    static const QVector<Town> list = {
        {"Oakfield", "Westshire", "OK1"},      {"Riverside", "Westshire", "OK2"},
        {"Ashbury", "Westshire", "OK3"},       {"Millbrook", "Westshire", "OK4"},
        {"Kingsworth", "Westshire", "OK5"},    {"Hadley Green", "Westshire", "OK6"},
        {"Elmstead", "Westshire", "OK7"},      {"Westcombe", "Westshire", "OK8"},
        {"Fairhaven", "North Marlshire", "OK9"}, {"Thornbury Vale", "North Marlshire", "OK10"},
        {"Little Marston", "North Marlshire", "OK11"}, {"Ravensholt", "North Marlshire", "OK12"},
        {"Brackley Cross", "North Marlshire", "OK13"}, {"Netherfield", "North Marlshire", "OK14"},
        {"Amberley St Clare", "Westshire", "OK15"}, {"Cold Ashby", "Westshire", "OK16"},
        {"Pennington", "North Marlshire", "OK17"}, {"Lower Slaughley", "North Marlshire", "OK18"},
        {"Wickham Parva", "Westshire", "OK19"}, {"Stanbridge", "North Marlshire", "OK20"},
    };
    return list;
}

// Returns 25 occupations in alphabetical order; 'Retired' and 'Student' sit among the jobs.
const QStringList &occupations()
{
    static const QStringList names = {
        QStringLiteral("Accountant"),   QStringLiteral("Builder"),       QStringLiteral("Civil Servant"),
        QStringLiteral("Cleaner"),      QStringLiteral("Dentist"),       QStringLiteral("Driver"),
        QStringLiteral("Electrician"),  QStringLiteral("Engineer"),      QStringLiteral("Farmer"),
        QStringLiteral("Hairdresser"),  QStringLiteral("IT Consultant"), QStringLiteral("Lecturer"),
        QStringLiteral("Nurse"),        QStringLiteral("Office Worker"), QStringLiteral("Plumber"),
        QStringLiteral("Police Officer"), QStringLiteral("Professional Athlete"), QStringLiteral("Retired"),
        QStringLiteral("Sales Manager"), QStringLiteral("Self-Employed"), QStringLiteral("Shop Assistant"),
        QStringLiteral("Solicitor"),    QStringLiteral("Student"),       QStringLiteral("Teacher"),
        QStringLiteral("Warehouse Operative"),
    };
    return names;
}

// Returns eight whole note sentences for patients, each on one line and ending with a full stop,
// some with a dash or semicolon inside.
const QStringList &noteLines()
{
    static const QStringList lines = {
        QStringLiteral("Prefers early morning appointments."),
        QStringLiteral("Hard of hearing - please speak clearly."),
        QStringLiteral("Plays Sunday league football."),
        QStringLiteral("Runs marathons; training for the spring race."),
        QStringLiteral("Works shifts - call mobile before 10am."),
        QStringLiteral("Previous knee replacement (left), 2019."),
        QStringLiteral("Wheelchair user - ground floor room please."),
        QStringLiteral("Referred after a fall at work."),
    };
    return lines;
}

// Returns six one-sentence notes for appointments, each complete with its full stop.
const QStringList &appointmentNotes()
{
    static const QStringList lines = {
        QStringLiteral("Bring MRI report."),          QStringLiteral("Called to say running 10 minutes late."),
        QStringLiteral("Insurance pre-authorised."),   QStringLiteral("Wants to discuss home exercises."),
        QStringLiteral("Parent to attend with child."), QStringLiteral("Review after the hospital appointment."),
    };
    return lines;
}

} // namespace SampleWords
